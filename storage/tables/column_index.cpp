/*
 * Sets up what all index kinds share and checks keys against the borrowed column's type.
 */
#include "storage/tables/column_index.h"

#include "storage/tables/key_compare.h"
#include "storage/tables/var_column.h"

CColumnIndex::CColumnIndex(CVarColumn* column, std::unique_ptr<CStream> stream, CDeferredIndexBody body)
    : m_column(column), m_stream(std::move(stream)), m_body(std::move(body)) {}

CColumnIndex::~CColumnIndex() = default;

// Without the leading ::, the name would find this one-argument member.
bool CColumnIndex::CheckKeyType(const CVariant& key) const { return ::CheckKeyType(m_column->GetType(), key); }
