// The command ids of the reader's menus, toolbar and accelerators. The values are the system's
// own: menu and accelerator tables in res/ and the prompt and tool-tip texts of etc/reader.xml
// are keyed by them.
#pragma once

// Library (store commands of the offline menus, then the commands of every menu).
constexpr int ID_CLEAR_STORE = 32804;
constexpr int ID_COMPRESS_STORE = 32885;
constexpr int ID_LOAD_EBOOKS = 32784;
constexpr int ID_DELETE_SELECTED_BOOKS = 32801;
constexpr int ID_BROWSE = 32788;
constexpr int ID_BIBLIOGRAPHIC_SEARCH = 32786;
constexpr int ID_FULLTEXT_SEARCH = 32807;
constexpr int ID_VIEW_MESSAGES = 32906;
constexpr int ID_PRINT_PAGE = 32881;
constexpr int ID_STORE_UPDATE_LOG = 32803;
constexpr int ID_SIMILAR_KEYWORDS = 32808;

// Edit.
constexpr int ID_COPY = 32886;
constexpr int ID_COPY_LOCATION = 32896;
constexpr int ID_PREV_PAGE = 32903;
constexpr int ID_NEXT_PAGE = 32904;
constexpr int ID_PREV_MATCH_PAGE = 32810;
constexpr int ID_NEXT_MATCH_PAGE = 32819;
constexpr int ID_PAGE_JUMP = 32892;

// Image: the zoom commands, 32771 to 32782, applied by the active page view.
constexpr int ID_ZOOM_IN = 32771;
constexpr int ID_ZOOM_OUT = 32772;
constexpr int ID_ZOOM_FIT_WIDTH = 32773;
constexpr int ID_ZOOM_FIT_HEIGHT = 32774;
constexpr int ID_ZOOM_FIT = 32775;
constexpr int ID_ZOOM_100 = 32776;
constexpr int ID_ZOOM_10 = 32777;
constexpr int ID_ZOOM_20 = 32778;
constexpr int ID_ZOOM_30 = 32779;
constexpr int ID_ZOOM_50 = 32780;
constexpr int ID_ZOOM_150 = 32781;
constexpr int ID_ZOOM_300 = 32782;
constexpr int ID_ZOOM_FIRST = ID_ZOOM_IN;
constexpr int ID_ZOOM_LAST = ID_ZOOM_300;

// Tools.
constexpr int ID_ADD_BOOKMARK = 32843;
constexpr int ID_ADD_EMENDATION = 32844;
constexpr int ID_MAGNIFIER = 32863;
constexpr int ID_WORD_FREQUENCY = 32890;
constexpr int ID_OPTIONS = 32797;
constexpr int ID_LANGUAGE_936 = 32877;
constexpr int ID_LANGUAGE_950 = 32878;
constexpr int ID_LANGUAGE_932 = 32879;

// View and help.
constexpr int ID_VIEW_TOOLBAR = 32789;
constexpr int ID_VIEW_STATUS_BAR = 59393;
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_APP_EXIT = 57665;
constexpr int ID_HELP_FILE = 32866;

// The page views' context menu and the library tree's context menus.
constexpr int ID_SEARCH_SELECTION = 32817;
constexpr int ID_COPY_SELECTION = 32813;
constexpr int ID_DELETE_EMENDATION = 32846;
constexpr int ID_ADD_BOOKMARK_WITH_NOTE = 32854;
constexpr int ID_DELETE_MARKER = 32852;
constexpr int ID_CLEAR_HISTORY = 32888;

// Commands without a menu item.
constexpr int ID_DICTIONARY = 32816;
constexpr int ID_NOTHING_32848 = 32848;  // handled, and does nothing
constexpr int ID_NOTHING_32850 = 32850;  // handled, and does nothing

// The standard commands that the accelerator tables and the page views name.
constexpr int ID_FILE_PRINT = 57607;
constexpr int ID_FILE_PRINT_DIRECT = 57608;
constexpr int ID_FILE_PRINT_PREVIEW = 57609;
constexpr int ID_EDIT_CUT = 57635;
constexpr int ID_EDIT_PASTE = 57637;
constexpr int ID_EDIT_UNDO = 57643;
constexpr int ID_NEXT_PANE = 57680;
constexpr int ID_PREV_PANE = 57681;
