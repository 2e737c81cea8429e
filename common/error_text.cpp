/*
 * Maps a status code to its text by binary search in a constant table. Socket steps get a text
 * numbered by arithmetic instead, and a code found in neither way gets a general text that shows
 * the number. The search relies on the table's descending order, which is checked at compile time.
 */
#include "common/error_text.h"

#include <algorithm>
#include <iterator>

#include "common/status_codes.h"

namespace {

struct ErrorEntry {
  int code;
  const char16_t* text;
};

// Sorted by code, descending.
constexpr ErrorEntry kErrorTexts[] = {
    {status::kOk, u"操作成功"},
    {status::kUserLoggedIn, u"該用户正在使用系統，不能對其操作"},
    {status::kUserNotFound, u"沒有查到該用户，请检查是否输错"},
    {status::kNoRight, u"用戶沒有權限"},
    {status::kNotLoggedIn, u"沒有正確登錄，請重新登錄!"},
    {status::kSystemUserLimit, u"超過系统总用户數限制，請等待其他用户退出"},
    {status::kFileDeleted, u"找不到文件,可能已经被删除"},
    {status::kFileNotFound, u"找不到文件"},
    {status::kXmlDamaged, u"XML文件被破坏"},
    {status::kWrongDataPath, u"项目数据的路径不正确，可能是由于以前版本留下的目录未删除"},
    {status::kSystemFileWrong, u"系统文件不正确，请确认没有删除系统文件"},
    {status::kSystemConfigWrong, u"系统配置不正确，请确认没有更改系统设置"},
    {status::kSystemException, u"出现系统异常，请重试"},
    {status::kProgramException, u"出现程序异常，请重试"},
    {status::kSharedAccountNoCopy, u"公共用户没有权限打印和复制图像!"},
    {status::kCopyLimitExceeded, u"打印和复制图像数量超过限制条件!"},
    {status::kNoMoreData, u"该步骤下没有数据了"},
    {status::kPictureFormat, u"图像文件格式不能处理，只支持单色的BMP文件和使用CCITT Group ４方式压缩的TIFF文件!"},
    {status::kStoreBusy, u"系統正在更新數據，不能進行訪問，請稍候再試!"},
    {status::kAddressOutsideRanges, u"您的網絡地址不在有效的範圍之内!"},
    {status::kSessionTimedOut, u"超過時間限制，請重新登錄!"},
    {status::kWrongPassword, u"您的密碼不正確，请检查密码是否输错!"},
    {status::kOutsideDateRange, u"現在不在您的使用日期範圍之内，請同管理員聯係!"},
    {status::kAccountTakenOver, u"您的帳號被其他人使用，請重新登錄!"},
    {status::kAddressNotAllowed, u"您的網絡地址不在有效的範圍之内!"},
    {status::kLoggedInElsewhere, u"賬號已在其他機器上登陸!"},
    {status::kLoginLimit, u"您的账号同时登陆的数量已经达到上限，不能再登陆"},
    {status::kFolderIntoItself, u"层次错误，目录不能移到本身及其子目录中!"},
    {status::kGlyphLibraryAdded, u"字跡庫已經添加!"},
    {status::kProductMismatch, u"产品不匹配"},
    {status::kUserNameInUse, u"改用户名字已經使用"},
    {status::kUserNameEmpty, u"用户名字不能為空"},
    {status::kBadUserCount, u"用户的最大用戶數不正確"},
    {status::kBadParameter, u"提供的参数不正确，无法完成操作"},
    {status::kFileOpen, u"文件已打开，无法更新！"},
    {status::kStoreReadOnly, u"此书库是只读的，不能修改"},
    {status::kNoConnection, u"無法連接到服務器，請檢查網絡是否正確，服務器是否打開"},
    {status::kVersionInstall, u"版本同服务器不一致，请安装正确版本"},
    {status::kVersionUpgrade, u"版本同服务器不一致，请下载升级版本安装"},
    {status::kNoSocket, u"服务器是否地址输错或由于网络故障无法连接服务器"},
};

// A misplaced row stops the build instead of making some codes unfindable at run time. The strict
// comparison lets equal neighbours pass, so a duplicate code would compile, and the search would
// return its first row.
static_assert(std::is_sorted(std::begin(kErrorTexts), std::end(kErrorTexts),
                             [](const ErrorEntry& a, const ErrorEntry& b) { return a.code > b.code; }));

}  // namespace

CString GetErrorText(int code) {
  if (status::IsSocketStep(code)) {
    // Codes fall as the steps rise, so the difference counts up from 1: with a first step of
    // -3011, code -3013 gives -3011 + 1 + 3013 = 3.
    return FormatText(u"無法連接到服務器%d", status::kFirstSocketStep + 1 - code);
  }
  const auto* end = std::end(kErrorTexts);
  // The comparator mirrors the descending order, so the search stops at the first row whose code
  // is not above the one sought. For -6, between rows -5 and -10, that is -10, which the equality
  // check then rejects.
  const auto* it =
      std::lower_bound(std::begin(kErrorTexts), end, code, [](const ErrorEntry& e, int c) { return e.code > c; });
  if (it != end && it->code == code) return CString(it->text);
  return FormatText(u"系統错误信息:%d", code);
}
