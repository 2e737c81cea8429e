// The loaders of the res/ tables, and the texts of etc/reader.xml that the tables need.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "common/number_text.h"
#include "common/status_codes.h"
#include "common/xml_access.h"
#include "platform/gui/gui_application.h"
#include "tests/support/test_paths.h"
#include "ui/platform/accelerator_table.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/menu_resource.h"

namespace {

// Takes a path relative to the source tree, so these tests read the shipped res/ and etc/ files
// themselves, not copies.
CString SourcePath(const std::string& name) { return CString::FromUtf8(orvi::test::SourceDir() + "/" + name); }

// Ids that name both a menu in res/menus.xml and a key table in res/accelerators.xml. An id added
// here must exist in both files, since the tests below load each one from both.
constexpr int kWindowMenus[] = {148, 150, 152, 154, 155, 156};

class ResourceTablesTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the application exists before a test builds a
  // QKeySequence.
  static void SetUpTestSuite() { EnsureGuiApplication(); }

  // Each call overwrites the same table.xml, so a returned path stands for the latest text only.
  // The stream is a temporary that closes at the end of its statement; the text is therefore on
  // disk before the path is handed out.
  CString Write(const std::string& text) {
    std::ofstream(m_folder.Join("table.xml")) << text;
    return CString::FromUtf8(m_folder.Join("table.xml"));
  }

  // gtest builds a new fixture object for each test, so no test sees a table.xml written by
  // another.
  orvi::test::TempFolder m_folder;
};

// Writes each entry as key=command and a space, in table order, so comparing two dumps also
// compares the order of the entries. PortableText keeps the key names independent of the platform
// and its language.
std::string TableDump(const std::vector<CAccelerator>& table) {
  std::string dump;
  for (const CAccelerator& entry : table) {
    dump += entry.key.toString(QKeySequence::PortableText).toStdString() + '=' + std::to_string(entry.command) + ' ';
  }
  return dump;
}

TEST_F(ResourceTablesTest, AcceleratorTablesWithTheKeypadVariantsAndThePagingKeys) {
  // The expected dump ends in a space because TableDump puts one after each entry, the last
  // included.
  const std::string common =
      "Ctrl+C=32886 Ctrl+Ins=32886 Shift+Del=57635 Ctrl+X=57635 Ctrl+V=57637 Shift+Ins=57637 "
      "Alt+Backspace=57643 Ctrl+Z=57643 Ctrl+O=32776 Ctrl+-=32772 Ctrl+Num+-=32772 Ctrl+Num++=32771 "
      "Ctrl+==32771 Ctrl++=32771 F3=32819 Shift+F3=32810 F6=57680 Shift+F6=57681 Ctrl+G=32892 Ctrl+Alt+C=32896 "
      "PgUp=32903 PgDown=32904 ";
  for (int id : kWindowMenus) {
    std::vector<CAccelerator> table;
    ASSERT_EQ(LoadAcceleratorTable(SourcePath("res/accelerators.xml"), id, &table), status::kOk) << id;
    EXPECT_EQ(TableDump(table), common) << id;
  }
  std::vector<CAccelerator> table;
  // Menu 145 exists, as the text test below shows, but no key table names it: asking for one is an
  // error, not an empty table.
  EXPECT_EQ(LoadAcceleratorTable(SourcePath("res/accelerators.xml"), 145, &table), status::kSystemFileWrong);
}

TEST_F(ResourceTablesTest, MalformedTablesAreRefusedWhole) {
  // The first text breaks off before its end tag and fails in the parser. The others are
  // well-formed XML that breaks a rule of the table, such as an unknown key, two chords in one
  // entry, a missing command or the same key twice.
  const struct {
    const char* text;
    int status;
  } cases[] = {
      {"<accelerators tables='1 2'><key keys='F3' command='9'/>", status::kXmlDamaged},
      {"<accelerators tables='2'><key keys='F3' command='9'/></accelerators>", status::kSystemFileWrong},
      {"<accelerators tables='1'><key keys='Ctrl+Bogus' command='9'/></accelerators>", status::kSystemFileWrong},
      {"<accelerators tables='1'><key keys='Ctrl+C, Ctrl+V' command='9'/></accelerators>", status::kSystemFileWrong},
      {"<accelerators tables='1'><key keys='' command='9'/></accelerators>", status::kSystemFileWrong},
      {"<accelerators tables='1'><key keys='F3'/></accelerators>", status::kSystemFileWrong},
      {"<accelerators tables='1'><key keys='F3' command='9' tables='3'/></accelerators>", status::kSystemFileWrong},
      {"<accelerators tables='1'><key keys='F3' command='9'/><key keys='F3' command='8'/></accelerators>",
       status::kSystemFileWrong},
      {"<accelerators tables='1 x'><key keys='F3' command='9'/></accelerators>", status::kSystemFileWrong},
      {"<accelerators tables='1'><menu/></accelerators>", status::kSystemFileWrong},
  };
  for (const auto& c : cases) {
    // The table starts with an entry of its own, so the dump after the call proves that a refused
    // load leaves the caller's table as it was, neither cleared nor partly filled.
    std::vector<CAccelerator> table = {{QKeySequence("F1"), 1}};
    EXPECT_EQ(LoadAcceleratorTable(Write(c.text), 1, &table), c.status) << c.text;
    EXPECT_EQ(TableDump(table), "F1=1 ") << c.text;
  }
  std::vector<CAccelerator> table;
  EXPECT_EQ(LoadAcceleratorTable(CString::FromUtf8(m_folder.Join("absent.xml")), 1, &table), status::kFileNotFound);
}

TEST_F(ResourceTablesTest, MalformedMenusAreRefusedWhole) {
  // Menu 1 is asked for in each case. The last text hides its unknown element two popups deep, so
  // the check has to reach nested levels as well.
  const struct {
    const char* text;
    int status;
  } cases[] = {
      {"<menus><menu id='1' cp='936'><popup text='a'>", status::kXmlDamaged},
      {"<menus><menu id='2' cp='936'><popup text='a'/></menu></menus>", status::kSystemFileWrong},
      {"<menus><menu id='1'><popup text='a'/></menu></menus>", status::kSystemFileWrong},
      {"<menus><menu id='1' cp='936'><popup text=''/></menu></menus>", status::kSystemFileWrong},
      {"<menus><menu id='1' cp='936'><item command='5' text='x'/></menu></menus>", status::kSystemFileWrong},
      {"<menus><menu id='1' cp='936'><popup text='a'><item text='x'/></popup></menu></menus>",
       status::kSystemFileWrong},
      {"<menus><menu id='1' cp='936'><popup text='a'><item command='5'/></popup></menu></menus>",
       status::kSystemFileWrong},
      {"<menus><menu id='1' cp='936'><popup text='a'><popup text='b'><bar/></popup></popup></menu></menus>",
       status::kSystemFileWrong},
  };
  for (const auto& c : cases) {
    CMenuResource menu;
    // 7 differs from the id asked for and from the ids in the texts, so finding it afterwards
    // shows that the failed load did not write the id.
    menu.id = 7;
    EXPECT_EQ(LoadMenuResource(Write(c.text), 1, &menu), c.status) << c.text;
    EXPECT_EQ(menu.id, 7) << c.text;
  }
  CMenuResource menu;
  EXPECT_EQ(LoadMenuResource(CString::FromUtf8(m_folder.Join("absent.xml")), 148, &menu), status::kFileNotFound);
}

// Descends into the children of each entry, whatever its kind, but takes a command only from
// items. The set folds a command that several menus share into one.
void CollectCommands(const std::vector<CMenuEntry>& entries, std::set<int>* commands) {
  for (const CMenuEntry& entry : entries) {
    if (entry.kind == CMenuEntry::Kind::kItem) commands->insert(entry.command);
    CollectCommands(entry.children, commands);
  }
}

// Every command of a menu or a key has its prompt and tool tip, in each language on its own.
TEST_F(ResourceTablesTest, EveryCommandOfTheTablesHasItsTextInEachCodePage) {
  std::set<int> commands;
  // The window menus and three more, 145, 151 and 153. Only kWindowMenus is used for the key
  // tables below, since 145 has none.
  for (int id : {148, 150, 152, 154, 155, 156, 145, 151, 153}) {
    CMenuResource menu;
    ASSERT_EQ(LoadMenuResource(SourcePath("res/menus.xml"), id, &menu), status::kOk) << id;
    CollectCommands(menu.popups, &commands);
  }
  for (int id : kWindowMenus) {
    std::vector<CAccelerator> table;
    ASSERT_EQ(LoadAcceleratorTable(SourcePath("res/accelerators.xml"), id, &table), status::kOk) << id;
    for (const CAccelerator& entry : table) commands.insert(entry.command);
  }
  // Both sources were read: a key-only command and a context-menu-only one.
  ASSERT_TRUE(commands.count(ID_EDIT_CUT) && commands.count(ID_CLEAR_HISTORY));
  for (int command : commands) {
    for (int codePage : {936, 950, 932}) {
      // Calls the file lookup directly and not through CUiTexts, whose fallback to 950 would hide
      // a text missing for 936 or 932.
      EXPECT_FALSE(GetUiText(SourcePath("etc/reader.xml"), u"OrviReader", IntToText(command), codePage).IsEmpty())
          << command << " in " << codePage;
    }
  }
}

}  // namespace
