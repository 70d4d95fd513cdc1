// The ERP fixture schema texts: the files of fixtures/erp, compiled in by the build.
#include "demo/erp_fixture.h"

namespace velmora::demo {

using namespace velmora::util;
using namespace velmora::database;

namespace {
#include "erp_fixture_sql.inc"
}  // namespace

std::string EsquemaERP(SqlDialect dialect) {
  return dialect == SqlDialect::TSql ? kFixture_erp_tsql : kFixture_erp_sqlite;
}

std::string EsquemaPalvoLojas(SqlDialect dialect) {
  return dialect == SqlDialect::TSql ? kFixture_palvo_lojas_tsql : kFixture_palvo_lojas_sqlite;
}

}  // namespace velmora::demo
