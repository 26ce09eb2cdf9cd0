// `kvl --version` run as the real program.

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace kvl {
namespace {

using test::Outcome;
using test::RunKvl;
using test::ScratchDir;

TEST(KvlVersion, PrintsTheProgramNameAndTheProjectVersion) {
  ScratchDir dir;
  const Outcome outcome = RunKvl(dir, {"--version"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "kvl " KVL_VERSION "\n");
  EXPECT_EQ(outcome.err, "");
}

}  // namespace
}  // namespace kvl
