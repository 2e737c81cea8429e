/*
 * Reads and updates the server list in the user's config document and writes that document to
 * disk. RecordServerUse changes the document in memory alone, so SaveConfigFile has to follow for
 * the change to last. A null document is accepted throughout and gives 0, an empty list or false.
 */
#include "ui/dialogs/server_list.h"

#include "common/file_util.h"
#include "common/path_text.h"
#include "common/xml_access.h"
#include "platform/file_system.h"

namespace {

CXmlNode ConfigElement(const CXmlDocumentPtr& config) {
  return config ? config->SelectSingleNode(u"/config") : CXmlNode();
}

std::vector<CXmlNode> ServerNodes(const CXmlDocumentPtr& config) {
  return config ? config->SelectNodes(u"//config/server") : std::vector<CXmlNode>();
}

}  // namespace

int ConfigAttributeInt(const CXmlDocumentPtr& config, const char16_t* name) {
  return config ? GetXmlAttrInt(config->SelectSingleNode(u"//config"), name) : 0;
}

std::vector<CString> ServerListTexts(const CXmlDocumentPtr& config) {
  const int defaultPort = ConfigAttributeInt(config, u"default_port");
  std::vector<CString> texts;
  for (const CXmlNode& server : ServerNodes(config)) {
    const int port = GetXmlAttrInt(server, u"port");
    CString text = server.GetAttribute(u"ServerIP");
    if (port != defaultPort) text += FormatText(u":%d", port);
    texts.push_back(text);
  }
  return texts;
}

bool RecordServerUse(const CXmlDocumentPtr& config, const CString& storedText, int port, int sessionNumber,
                     const CString& userName) {
  const CXmlNode root = ConfigElement(config);
  // This check comes before the first SetAttribute, so a refused document stays unchanged.
  if (!root) return false;
  root.SetAttribute(u"reader_session", FormatText(u"%d", sessionNumber).view());
  root.SetAttribute(u"UserName", userName.view());
  const std::vector<CXmlNode> servers = ServerNodes(config);
  CXmlNode match;
  for (const CXmlNode& server : servers) {
    // Address and port must both agree: the same address with another port is an entry of its own.
    if (server.GetAttribute(u"ServerIP") == storedText && GetXmlAttrInt(server, u"port") == port) {
      match = server;
      break;
    }
  }
  if (!match) {
    match = config->CreateElement(u"server");
    match.SetAttribute(u"ServerIP", storedText.view());
    match.SetAttribute(u"port", FormatText(u"%d", port).view());
    if (servers.empty()) {
      root.AppendChild(match);
      return true;
    }
  }
  // The first child can be white space and not a server, so the match is compared with whatever
  // node comes first. Inserting a node that is already in the tree moves it: with a, b in the
  // list, using b puts it before a and leaves b, a with no second b.
  const CXmlNode first = root.GetFirstChild();
  if (!first) {
    root.AppendChild(match);
  } else if (first != match) {
    root.InsertBefore(match, first);
  }
  return true;
}

bool SaveConfigFile(const CXmlDocumentPtr& config, const CString& path) {
  if (!config) return false;
  // The new content is written beside the file and keeps its mode: narrow that first.
  orvi::FileSystem& fs = orvi::GetFileSystem();
  if (std::unique_ptr<orvi::File> file = fs.Open(ToFsPath(path), orvi::OpenMode::kReadWrite)) {
    // If the mode cannot be narrowed, nothing is written, so the new content does not land in a
    // file others may read.
    if (!file->SetMode(0600)) return false;
  }
  if (WriteUnicodeTextFile(path, config->GetXml().view()) != 1) return false;
  // A file that did not exist before had no mode to keep, so the mode is set once more after
  // writing.
  std::unique_ptr<orvi::File> written = fs.Open(ToFsPath(path), orvi::OpenMode::kReadWrite);
  return written && written->SetMode(0600);
}
