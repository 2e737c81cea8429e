// CKeywordAdvanceDialog: two keywords and their relation, joined into one full-text keyword
// (BuildExpression). The distance counts only for relations 3 ("%N", exactly N apart) and 4
// ("*N", at most N apart), and must then be 1 to 50. User-interface thread.
#pragma once

#include "ui/dialogs/small_dialog.h"
#include "ui/platform/ui_text.h"

class QComboBox;

class CKeywordAdvanceDialog : public CSmallDialog {
 public:
  static constexpr int kKeyword1Edit = 1037;
  static constexpr int kKeyword2Edit = 1038;
  static constexpr int kDistanceEdit = 1039;
  static constexpr int kRelationCombo = 1040;
  static constexpr int kRelationCount = 5;

  explicit CKeywordAdvanceDialog(const CUiTexts& texts, QWidget* parent = nullptr);

  // Lists the relations, selects relation 0 and disables the distance.
  void OnInitDialog() override;
  // The distance is enabled exactly for relations 3 and 4.
  void OnCbnSelchangeRelation();
  // Trims and checks both keywords, then the distance and, for relations 3 and 4, that
  // keyword two does not begin with a digit the distance would swallow.
  void OnOK() override;

  // keyword one, the operator of m_relation, keyword two, with no blanks; "" for any other
  // relation.
  CString BuildExpression() const;

  CString m_keyword1;
  CString m_keyword2;
  int m_distance = 5;
  int m_relation = 0;

 protected:
  void ExchangeData(bool save) override;

 private:
  // Reads the distance edit into m_distance; false, with its message shown and m_distance
  // kept, when it holds no whole number.
  bool ReadDistance();
  // Trims *keyword; false, with its message shown, when it may not be searched.
  bool CheckKeyword(CString* keyword) const;

  CUiTexts m_uiTexts;
  QLineEdit* m_keyword1Edit;
  QLineEdit* m_keyword2Edit;
  QComboBox* m_relationCombo;
  QLineEdit* m_distanceEdit;
};
