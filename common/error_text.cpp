#include "common/error_text.h"

#include "common/status_codes.h"

#include <algorithm>
#include <iterator>

namespace {

struct ErrorEntry {
  int code;
  const char16_t* text;
};

// Sorted by code, descending.
constexpr ErrorEntry kErrorTexts[] = {
    {0, u"操作成功"},
    {-3, u"該用户正在使用系統，不能對其操作"},
    {-4, u"沒有查到該用户，请检查是否输错"},
    {-5, u"用戶沒有權限"},
    {-10, u"沒有正確登錄，請重新登錄!"},
    {-11, u"超過系统总用户數限制，請等待其他用户退出"},
    {-23, u"找不到文件,可能已经被删除"},
    {-24, u"找不到文件"},
    {-25, u"XML文件被破坏"},
    {-26, u"项目数据的路径不正确，可能是由于以前版本留下的目录未删除"},
    {-30, u"系统文件不正确，请确认没有删除系统文件"},
    {-32, u"系统配置不正确，请确认没有更改系统设置"},
    {-33, u"出现系统异常，请重试"},
    {-34, u"出现程序异常，请重试"},
    {-38, u"公共用户没有权限打印和复制图像!"},
    {-39, u"打印和复制图像数量超过限制条件!"},
    {-41, u"该步骤下没有数据了"},
    {-42, u"图像文件格式不能处理，只支持单色的BMP文件和使用CCITT Group ４方式压缩的TIFF文件!"},
    {-43, u"系統正在更新數據，不能進行訪問，請稍候再試!"},
    {-50, u"您的網絡地址不在有效的範圍之内!"},
    {-51, u"超過時間限制，請重新登錄!"},
    {-52, u"您的密碼不正確，请检查密码是否输错!"},
    {-54, u"現在不在您的使用日期範圍之内，請同管理員聯係!"},
    {-55, u"您的帳號被其他人使用，請重新登錄!"},
    {-56, u"您的網絡地址不在有效的範圍之内!"},
    {-57, u"賬號已在其他機器上登陸!"},
    {-60, u"您的账号同时登陆的数量已经达到上限，不能再登陆"},
    {-70, u"层次错误，目录不能移到本身及其子目录中!"},
    {-71, u"字跡庫已經添加!"},
    {-80, u"产品不匹配"},
    {-101, u"改用户名字已經使用"},
    {-102, u"用户名字不能為空"},
    {-103, u"用户的最大用戶數不正確"},
    {-202, u"提供的参数不正确，无法完成操作"},
    {-205, u"文件已打开，无法更新！"},
    {-1000, u"無法連接到服務器，請檢查網絡是否正確，服務器是否打開"},
    {-1001, u"版本同服务器不一致，请安装正确版本"},
    {-1002, u"版本同服务器不一致，请下载升级版本安装"},
    {-3002, u"服务器是否地址输错或由于网络故障无法连接服务器"},
};

static_assert(std::is_sorted(std::begin(kErrorTexts), std::end(kErrorTexts),
                             [](const ErrorEntry& a, const ErrorEntry& b) { return a.code > b.code; }));

}  // namespace

CString GetErrorText(int code) {
  if (status::IsSocketStep(code)) {
    return FormatText(u"無法連接到服務器%d", status::kFirstSocketStep + 1 - code);
  }
  const auto* end = std::end(kErrorTexts);
  const auto* it = std::lower_bound(std::begin(kErrorTexts), end, code,
                                    [](const ErrorEntry& e, int c) { return e.code > c; });
  if (it != end && it->code == code) return CString(it->text);
  return FormatText(u"系統错误信息:%d", code);
}
