/*
 * Binds the context to its connection and shared objects, and gives empty folders when there is no
 * connection.
 */
#include "service/server/server_context.h"

// Without services from the caller, the context's own member serves and lives exactly as long.
CServerContext::CServerContext(CServerHost* host, CRightsDatabase& rights, CQueryResultCache& results,
                               CXslTemplateCache& templates, CRequestServices* services)
    : m_host(host),
      m_rights(rights),
      m_results(results),
      m_templates(templates),
      m_services(services ? services : &m_ownServices) {
  rights.SetServerHost(host);
}

CString CServerContext::ProgramFolder() const { return m_host ? m_host->GetProgramFolder() : CString(); }

CString CServerContext::DataFolder() const { return m_host ? m_host->GetDataFolder() : CString(); }
