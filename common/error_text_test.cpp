/*
 * Checks the texts of known codes, a few special characters in them and the fallback for other
 * codes. The large table uses plain numbers, while the second test goes through the status
 * constants and so follows them if their values move.
 */
#include "common/error_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "common/status_codes.h"

namespace {

// The codes as numbers: they are what peers send and logs show, so this table also pins the
// values that common/status_codes.h gives them.
struct Expected {
  int code;
  const char16_t* text;
};

TEST(ErrorText, EveryCodeGivesItsExactText) {
  // Rows -3011 to -3023 are the socket steps, whose trailing number is -3010 minus the code: for
  // -3013 that is 3.
  const Expected table[] = {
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
      {-3011, u"無法連接到服務器1"},
      {-3012, u"無法連接到服務器2"},
      {-3013, u"無法連接到服務器3"},
      {-3014, u"無法連接到服務器4"},
      {-3015, u"無法連接到服務器5"},
      {-3016, u"無法連接到服務器6"},
      {-3017, u"無法連接到服務器7"},
      {-3018, u"無法連接到服務器8"},
      {-3019, u"無法連接到服務器9"},
      {-3020, u"無法連接到服務器10"},
      {-3021, u"無法連接到服務器11"},
      {-3022, u"無法連接到服務器12"},
      {-3023, u"無法連接到服務器13"},
  };
  // The set drops duplicates, so the size check below fails when a row is repeated or removed: 39
  // single codes and 13 socket steps make 52.
  std::set<int> codes;
  for (const Expected& e : table) {
    EXPECT_EQ(GetErrorText(e.code), CString(e.text)) << e.code;
    codes.insert(e.code);
  }
  EXPECT_EQ(codes.size(), 52u);
}

TEST(ErrorText, SharedAndMixedScriptTexts) {
  // Two codes share one text, so a text cannot be mapped back to a single code.
  EXPECT_EQ(GetErrorText(status::kAddressNotAllowed), GetErrorText(status::kAddressOutsideRanges));
  // The texts mix simplified and traditional forms, and kPictureFormat's holds a full-width digit.
  EXPECT_NE(GetErrorText(status::kPictureFormat).Find(u'\uFF14'), -1);
  // This text ends in the full-width mark U+FF01, where many others end in the ASCII one.
  EXPECT_EQ(GetErrorText(status::kFileOpen).Right(1), CString(u"！"));
}

TEST(ErrorText, OtherCodesGiveTheDefaultText) {
  // -3010 and -3024 lie just outside the socket steps, -6 in a gap between table rows, and the two
  // INT32 limits beyond either end of the table.
  for (int code : {1, 2, -1, -2, -6, -3010, -3024, -3001, -999, 1000, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(GetErrorText(code), FormatText(u"系統错误信息:%d", code)) << code;
  }
  EXPECT_EQ(GetErrorText(-3010), CString(u"系統错误信息:-3010"));
  EXPECT_EQ(GetErrorText(1), CString(u"系統错误信息:1"));
}

}  // namespace
