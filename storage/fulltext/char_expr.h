// Character nodes of a segment: one character of the query, an any-character, or a
// character with its variant forms. Each walks the positions of its character in the term
// source through its own read state; nodes of one character in one segment share one
// position source. In an exact segment a later node takes up the position an earlier one
// reached; in a fuzzy segment, whose questions go back and forth, each node answers exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "storage/fulltext/exact_position_reader.h"
#include "storage/fulltext/position_directory.h"
#include "storage/fulltext/query_expr.h"

// The variant relations a node's options ask for: the first variant option's value, or the
// default relations when there is none or it is 0.
constexpr int32_t kDefaultVariantMask = 4096;
int32_t VariantMaskOf(const std::vector<CQueryOption>& options);

class CCharExpr : public CQueryExpr {
 public:
  explicit CCharExpr(int32_t code, int32_t variantMask = 0);
  ~CCharExpr() override;

  CString ToXml() const override;
  CString PlainText() const override;
  CString DisplayText() const override;
  CString Describe() const override;
  // Not used for character nodes: gives d.
  int NextDocument(int d) override { return d; }
  int CharCount() const override { return 1; }
  // Takes the variant mask of the first variant option.
  bool Bind(CTermSource* termSource) override;
  // Fetches (creating it if missing) the position source of the code; true when there is one.
  bool Prepare(CTermSource* termSource) override;
  QueryLevel Level() const override { return QueryLevel::kChar; }

  // How often the character occurs (as its source counts); -1 for an any-character.
  virtual int32_t OccurrenceCount() const;
  // Makes node this node's next-same when it stands for the same character through its own
  // position source (any-character and variant nodes take no part).
  virtual void LinkSame(CCharExpr* node);
  // The first position after p at which the node matches, or the position limit + 1. The
  // answer is cached: a p below the stored position gives it again, unless the node answers
  // exactly.
  virtual int32_t NextPos(int32_t p);
  // With exact, every later NextPos(p) is the first position after p whatever the node was
  // asked before (reading again from an earlier state when p goes back), and the node takes
  // no part in next-same links; without, the cached rule above. Called by the segment's
  // Prepare, after the node's own, on the thread that runs the query.
  virtual void AnswerExactly(bool exact);
  // The number of characters the node stands for.
  virtual int AlternativeCount() const { return 1; }
  // Appends the position arrays of the sources the node reads, with their directories (see
  // CPositionSource::PositionArray, PositionDirectory); together they hold every position
  // NextPos can give. False when a source holds no such array or no directory of a non-empty
  // one, or for an any-character; *arrays may then hold some. Only on a prepared node.
  virtual bool CollectPositionArrays(std::vector<CPositionArray>* arrays);
  // The bitmap of the node's one source (see CPositionSource::PositionBitmap); empty when the
  // source keeps none, for an any-character and for a variant node. Only on a prepared node.
  virtual std::span<const uint64_t> PositionBitmap();

  int32_t Code() const { return m_code; }
  void SetCode(int32_t code) { m_code = code; }
  int32_t Position() const { return m_position; }
  // True when p stands right after the node's position.
  bool Follows(int32_t p) const { return p == m_position + 1; }

 protected:
  virtual bool TakesPartInLinks() const { return !m_exact; }
  // Hands the node's position and read state on along its next-same chain.
  void PassPosition();

  int32_t m_code;
  int32_t m_variantMask;
  CPositionSource* m_cursor = nullptr;
  CReadState m_state;
  int32_t m_position = 0;
  int32_t m_limit = 0;
  CCharExpr* m_nextSame = nullptr;
  bool m_exact = false;
  CExactPositionReader m_reader;
};

// Any one character: matches every position.
class CAnyExpr final : public CCharExpr {
 public:
  CAnyExpr() : CCharExpr(0) {}

  CString ToXml() const override;
  CString PlainText() const override { return CString(); }
  CString DisplayText() const override { return CString(u"%1"); }
  CString Describe() const override { return CString(u"%"); }
  int NextDocument(int d) override { return d + 1; }
  int CharCount() const override { return 0; }
  bool Prepare(CTermSource* termSource) override;
  int32_t OccurrenceCount() const override { return -1; }
  int32_t NextPos(int32_t p) override { return p + 1; }
  void AnswerExactly(bool /*exact*/) override {}
  bool CollectPositionArrays(std::vector<CPositionArray>* /*arrays*/) override { return false; }
  std::span<const uint64_t> PositionBitmap() override { return {}; }

 protected:
  bool TakesPartInLinks() const override { return false; }
};

// A character and its variant forms under a mask: matches where any of them stands.
class CVariantExpr final : public CCharExpr {
 public:
  CVariantExpr(int32_t code, int32_t variantMask) : CCharExpr(code, variantMask) {}

  CString Describe() const override;
  // Makes one alternative per listed variant code of the term source's variant map (the code
  // itself first), each with this node's options.
  bool Bind(CTermSource* termSource) override;
  bool Prepare(CTermSource* termSource) override;
  // The sum over the alternatives.
  int32_t OccurrenceCount() const override;
  // The smallest NextPos(p) of the alternatives.
  int32_t NextPos(int32_t p) override;
  // The alternatives answer exactly too; the node then keeps no answer of its own.
  void AnswerExactly(bool exact) override;
  int AlternativeCount() const override { return static_cast<int>(m_alternatives.size()); }
  // Those of every alternative.
  bool CollectPositionArrays(std::vector<CPositionArray>* arrays) override;
  std::span<const uint64_t> PositionBitmap() override { return {}; }

 protected:
  bool TakesPartInLinks() const override { return false; }

 private:
  std::vector<std::unique_ptr<CCharExpr>> m_alternatives;
};

// The distinct codes that the term source's variant map lists for code under mask, the code
// itself first; the code alone without a map.
std::vector<int32_t> ListVariantCodes(CTermSource* termSource, int32_t code, int32_t mask);
