/*
 * Checks the menus in the real resource files under res/ and the widgets built from them. Menus
 * are flattened into strings by Dump and compared with strings put together from layout rules, so
 * a missing, extra or misplaced entry shows up as a text difference. Other tests look at single
 * item texts, at shortcut keys, at the refresh on opening and at the replacement of a filled bar.
 */
#include "ui/platform/menu_builder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMenuBar>
#include <functional>
#include <map>
#include <string>

#include "common/status_codes.h"
#include "platform/gui/gui_application.h"
#include "tests/support/test_paths.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/qt_text.h"

namespace {

CString ResPath(const char* name) { return CString::FromUtf8(orvi::test::SourceDir() + "/res/" + name); }

// The entries of a menu in order: an item's command id, "|" for a separator, "Title[...]" for a
// popup.
std::string Dump(const QMenu& menu) {
  // A menu with command 5, a separator and a popup T holding command 7 gives "5 | T[7]".
  std::string dump;
  for (const QAction* action : menu.actions()) {
    if (!dump.empty()) dump += ' ';
    if (action->isSeparator()) {
      dump += '|';
    } else if (action->menu() != nullptr) {
      // The separator test has to come first and the submenu test second; what is left is a plain
      // item, identified by its command id.
      dump += action->menu()->title().toStdString() + '[' + Dump(*action->menu()) + ']';
    } else {
      dump += std::to_string(CommandIdOf(action));
    }
  }
  return dump;
}

// One line per top-level menu, in the form that ExpectedWindowMenu produces. Every action of the
// bar must have a menu, since its title is read without a check.
std::string Dump(const QMenuBar& bar) {
  std::string dump;
  for (const QAction* action : bar.actions()) {
    if (!dump.empty()) dump += '\n';
    dump += action->menu()->title().toStdString() + '[' + Dump(*action->menu()) + ']';
  }
  return dump;
}

// Loads resources by id for the tests. A failed load is reported with its id, but the helper still
// returns what it has, so the test runs on and may report further failures.
class MenuBuilderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }

  CMenuResource Load(int id) {
    CMenuResource menu;
    EXPECT_EQ(LoadMenuResource(ResPath("menus.xml"), id, &menu), status::kOk) << id;
    return menu;
  }
  std::vector<CAccelerator> Keys(int id) {
    std::vector<CAccelerator> keys;
    EXPECT_EQ(LoadAcceleratorTable(ResPath("accelerators.xml"), id, &keys), status::kOk) << id;
    return keys;
  }

  // Menus keep a reference to the router; as a fixture member it outlives the bars and popups that
  // tests create as locals. Each test gets a new fixture, so handlers set in one test are not seen
  // by another.
  CCommandRouter m_router;
};

// The texts that vary with the language in a window menu: the six titles in bar order, then the
// titles of the two submenus, which sit in the image and tools menus.
struct Language {
  int codePage;
  const char* popups[6];  // library, edit, image, tools, view, help
  const char* zoom;
  const char* language;
};

// The order matters: the tests pick a language by its index here, 0 for 936, 1 for 950 and 2 for
// 932.
const Language kLanguages[] = {
    {936, {"书库", "编辑(&E)", "图像", "工具", "视图(&V)", "帮助(&H)"}, "按比例放大", "界面语言"},
    {950, {"書庫", "編輯(&E)", "影像", "工具", "檢視(&V)", "說明(&H)"}, "縮放比例", "界面語言"},
    {932, {"書庫", "編集(&E)", "画像", "ツール", "表示(&V)", "ヘルプ(&H)"}, "拡大/縮小の倍率設定", "言語"},
};

// The window menu's layout, written from the rules of the layout rather than item by item.
std::string ExpectedWindowMenu(int id, bool offline, const Language& l) {
  // Offline menus start with two extra groups, and menu 155 alone has 32906. For 155 this gives
  // "32788 32786 32807 | 32906 32881 | 57665"; for 148 it gives "32804 32885 | 32784 32801 | 32788
  // 32786 32807 | 32881 | 57665".
  const std::string library = std::string(offline ? "32804 32885 | 32784 32801 | " : "") + "32788 32786 32807 | " +
                              (id == 155 ? "32906 " : "") + "32881 | 57665";
  const std::string edit = std::string("32886 ") + (id == 155 ? "32896 " : "") + "| 32903 32904 | 32810 32819 | 32892";
  const std::string image = std::string("32771 32772 32775 32776 ") + l.zoom +
                            "[32777 32778 32779 32780 32776 32781 32782]";
  const std::string language = std::string(l.language) + "[32877 32878 32879]";
  // The Traditional Chinese menus put the language submenu before the options.
  const std::string tools = "32843 32844 32863 32890 | " +
                            (l.codePage == 950 ? language + " 32797" : "32797 " + language);
  // The help menu has a second item only in the two code page 950 menus, 150 offline and 156
  // network.
  const std::string help = std::string("57664") + (id == 150 || id == 156 ? " 32866" : "");
  const std::string parts[] = {library, edit, image, tools, "32789 59393", help};
  std::string dump;
  // The line break goes before every part but the first, to match Dump of a menu bar, which ends
  // without one.
  for (int i = 0; i < 6; ++i) dump += std::string(i ? "\n" : "") + l.popups[i] + '[' + parts[i] + ']';
  return dump;
}

TEST_F(MenuBuilderTest, WindowMenusFollowTheLayoutInEachLanguage) {
  // Each row ties a menu id to its start mode and to an index into kLanguages, so that the id
  // chosen by WindowMenuId, the code page in the file and the layout are checked against each
  // other.
  const struct {
    int id;
    bool offline;
    int language;
  } menus[] = {{148, true, 0}, {150, true, 1}, {152, true, 2}, {155, false, 0}, {156, false, 1}, {154, false, 2}};
  for (const auto& m : menus) {
    const Language& language = kLanguages[m.language];
    EXPECT_EQ(WindowMenuId(language.codePage, m.offline), m.id);
    const CMenuResource menu = Load(m.id);
    EXPECT_EQ(menu.codePage, language.codePage);
    QMenuBar bar;
    FillMenuBar(&bar, menu, Keys(m.id), m_router);
    EXPECT_EQ(Dump(bar), ExpectedWindowMenu(m.id, m.offline, language)) << m.id;
  }
}

TEST_F(MenuBuilderTest, ContextMenusHoldThePageTheBookmarkAndTheHistoryPopups) {
  const struct {
    int codePage;
    int id;
    const char* expected[3];
  } menus[] = {
      {936, 145, {"32817 32813 | 32844 32846 | 32854", "32852", "32888"}},
      {950, 151, {"32817 32813 | 32844 32846 | 32854", "32852", "32888"}},
      {932, 153, {"32817 32813 | 32844 32846 | 32854", "32852", "32888"}},
  };
  for (const auto& m : menus) {
    EXPECT_EQ(ContextMenuId(m.codePage), m.id);
    const CMenuResource menu = Load(m.id);
    ASSERT_EQ(menu.popups.size(), 3u) << m.id;
    for (size_t i = 0; i < 3; ++i) {
      // Owns the popup made below, which is therefore deleted at the end of each pass.
      QWidget owner;
      const QMenu* popup = MakePopupMenu(menu.popups[i], {}, m_router, &owner);
      EXPECT_EQ(Dump(*popup), m.expected[i]) << m.id << " popup " << i;
    }
  }
  // Code page 1252 has no menus of its own and falls back to those of 950.
  EXPECT_EQ(ContextMenuId(1252), 151);
  EXPECT_EQ(WindowMenuId(1252, true), 150);
}

// The texts that differ from menu to menu, and the two that the resources had broken.
TEST_F(MenuBuilderTest, ItemTextsOfTheirMenu) {
  // Menus are named by resource id here, window and context menus mixed; the same command may read
  // differently in two of them, as ID_ADD_EMENDATION does in 150 and 151.
  const struct {
    int menu;
    int command;
    const char16_t* text;
  } cases[] = {
      {152, ID_COPY, u"コピー"},
      {154, ID_APP_ABOUT, u"棲文ネットワークリーダーについて(&A)..."},
      {148, ID_COPY, u"复制"},
      {150, ID_ADD_EMENDATION, u"添加註解"},
      {151, ID_ADD_EMENDATION, u"添加校勘"},
      {153, ID_ADD_EMENDATION, u"訂正の追加"},
      {151, ID_ADD_BOOKMARK_WITH_NOTE, u"添加書簽"},
      {156, ID_ADD_BOOKMARK, u"添加書籤"},
      {150, ID_HELP_FILE, u"使用説明"},
      {155, ID_VIEW_MESSAGES, u"查看消息"},
  };
  for (const auto& c : cases) {
    const CMenuResource menu = Load(c.menu);
    std::vector<CString> texts;
    // A std::function, because the lambda has to call itself by name to descend into popups at any
    // depth.
    std::function<void(const std::vector<CMenuEntry>&)> walk = [&](const std::vector<CMenuEntry>& entries) {
      for (const CMenuEntry& entry : entries) {
        if (entry.kind == CMenuEntry::Kind::kItem && entry.command == c.command) texts.push_back(entry.text);
        walk(entry.children);
      }
    };
    walk(menu.popups);
    // Exactly one match is required: none would leave nothing to compare, and two would mean the
    // command stands twice in the menu.
    ASSERT_EQ(texts.size(), 1u) << c.menu << " " << c.command;
    EXPECT_EQ(texts[0], c.text) << c.menu << " " << c.command;
  }
}

TEST_F(MenuBuilderTest, ItemsShowTheirTableKeysAndRefreshWhenOpened) {
  QMenuBar bar;
  FillMenuBar(&bar, Load(155), Keys(155), m_router);
  // Maps the direct entries of each top-level menu by command id; items inside submenus are not
  // reached. Looking one up with at() throws if the command is absent, which fails the test.
  std::map<int, QAction*> items;
  for (QAction* popup : bar.actions()) {
    for (QAction* action : popup->menu()->actions()) items[CommandIdOf(action)] = action;
  }
  EXPECT_EQ(items.at(ID_PREV_PAGE)->shortcut(), QKeySequence(Qt::Key_PageUp));
  // Both keys are kept, in table order, so Ctrl+C is the one that counts as primary.
  EXPECT_EQ(items.at(ID_COPY)->shortcuts(), (QList<QKeySequence>{QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")}));
  EXPECT_EQ(items.at(ID_PREV_PAGE)->shortcutContext(), Qt::WidgetShortcut);

  // The paging keys are in every table, offline too.
  for (int table : {156, 148}) {
    QMenuBar other;
    FillMenuBar(&other, Load(table), Keys(table), m_router);
    for (QAction* popup : other.actions()) {
      for (QAction* action : popup->menu()->actions()) {
        if (CommandIdOf(action) == ID_PREV_PAGE) {
          EXPECT_EQ(action->shortcut(), QKeySequence(Qt::Key_PageUp)) << table;
        }
      }
    }
  }

  // A handler set after the menu was made shows when the menu opens.
  QAction* browse = items.at(ID_BROWSE);
  // Disabled at first, since no handler has been set for the command on this fixture's router.
  EXPECT_FALSE(browse->isEnabled());
  m_router.SetHandler(ID_BROWSE, [](int) {});
  // Emitting the signal by hand runs the refresh connected in AddEntries without putting a menu on
  // the screen.
  emit bar.actions()[0]->menu()->aboutToShow();
  EXPECT_TRUE(browse->isEnabled());
}

TEST_F(MenuBuilderTest, RefillingTheBarReplacesEveryMenu) {
  QMenuBar bar;
  FillMenuBar(&bar, Load(155), Keys(155), m_router);
  // A QPointer turns null when its object is destroyed, which makes the delayed deletion visible
  // below.
  QPointer<QMenu> old = bar.actions()[0]->menu();
  FillMenuBar(&bar, Load(152), Keys(152), m_router);
  EXPECT_EQ(Dump(bar), ExpectedWindowMenu(152, true, kLanguages[2]));
  // Carries out the pending deleteLater calls at once, as no event loop runs in this test.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(old.isNull());
}

}  // namespace
