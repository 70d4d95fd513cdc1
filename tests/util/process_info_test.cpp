/*
 * Checks how the four version numbers are joined into one text, and how the process memory figure
 * is scaled by unit and tied to the product title, using a direct ResidentMemoryBytes reading as
 * the reference.
 */
#include "util/process_info.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "version.h"

using namespace velmora::util;

namespace {

TEST(VersaoArquivo, FourNumbersWithoutSeparator) {
  EXPECT_EQ(FormatFileVersion(1, 7, 1, 1), "1711");
  EXPECT_EQ(FormatFileVersion(2, 10, 0, 3), "21003");
  EXPECT_EQ(VersaoArquivo(), FormatFileVersion(VELMORA_VERSION_MAJOR, VELMORA_VERSION_MINOR,
                                               VELMORA_VERSION_RELEASE, VELMORA_VERSION_BUILD));
}

TEST(MemoriaProcesso, UnitsAndTitle) {
  const uint64_t bytes = ResidentMemoryBytes();
  // With a reading near 0 the slack alone would let the comparisons below pass.
  ASSERT_GT(bytes, 1024u * 1024u);
  // The figure moves a little between calls; 8 MB of slack covers that.
  const double slack = 8.0 * 1024 * 1024;
  // "GB" is not scaled: it gives bytes, as the empty unit does.
  EXPECT_NEAR(MemoriaProcesso(kNomeProduto, "GB"), static_cast<double>(bytes), slack);  // bytes
  EXPECT_NEAR(MemoriaProcesso(kNomeProduto, ""), static_cast<double>(bytes), slack);
  EXPECT_NEAR(MemoriaProcesso(kNomeProduto, "kb") * 1024.0, static_cast<double>(bytes), slack);
  EXPECT_NEAR(MemoriaProcesso(kNomeProduto, "mb") * 1048576.0, static_cast<double>(bytes), slack);
  // Letter case in the unit is ignored; here the tolerance is 8 in megabytes.
  EXPECT_NEAR(MemoriaProcesso(kNomeProduto, "MB"), MemoriaProcesso(kNomeProduto, "mb"), 8);
  EXPECT_EQ(MemoriaProcesso("Outra janela", "MB"), 0u);
  EXPECT_EQ(MemoriaProcesso("velmora01", "MB"), 0u);  // the title is compared exactly
  LiberaMemoria();
  EXPECT_GT(MemoriaProcesso(kNomeProduto, "KB"), 0u);
}

}  // namespace
