// The rights.xml of the benchmarks' offline stores, UTF-16LE with its byte-order mark: one
// client of 127.0.0.1 and one reader of group 201 with the given name and password.
#pragma once

#include <fstream>
#include <string>

#include "platform/byte_order.h"
#include "platform/cstring.h"
#include "service/server/account_password.h"

namespace bench {

inline bool WriteRights(const std::string& path, const CString& reader, const CString& password) {
  const CString xml =
      u"<rights SessionID=\"100\" maxID=\"20\" maxInterval=\"3600\"><clients>"
      u"<client id=\"1\" name=\"Local\" access=\"1\" maxUser=\"5\">"
      u"<ip sub=\"\" start=\"127.0.0.1\" end=\"127.0.0.1\"/></client></clients><users>"
      u"<user id=\"11\" client=\"1\" name=\"" +
      reader +
      u"\" group=\"201\" "
      u"user_number=\"1\" password=\"" +
      HashAccountPassword(password) +
      u"\"/>"
      u"</users><blacklist/></rights>";
  std::string bytes("\xFF\xFE", 2);
  orvi::AppendUtf16LE(&bytes, xml.view());
  std::ofstream out(path, std::ios::binary);
  return static_cast<bool>(out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())));
}

}  // namespace bench
