// The kit's vector loops (flip, quarter turns, brightness and contrast) as
// the programs reach them: from a window procedure or a timer callback,
// whose stack Windows aligns to 4 bytes only on i686. Each result must be
// the one the same call gives from the test's own, aligned stack.
#include <gtest/gtest.h>

#include <string>

#include "callbacks.h"
#include "dib_handles.h"
#include "pixio.h"

namespace pixio::test {
namespace {

TEST(CallbackStackTest, VectorOperationsGiveTheSameBytesWhateverTheStacksAlignment) {
  struct Case {
    const char* name;
    std::function<HGLOBAL(HGLOBAL)> op;
  };
  const Case cases[] = {
      {"FlipDIBHorizontal", FlipDIBHorizontal},
      {"RotateDIB90", RotateDIB90},
      {"RotateDIB270", RotateDIB270},
      {"ColorBrightnessContrast", [](HGLOBAL d) { return ColorBrightnessContrast(d, 30, -20); }},
  };
  // Wide enough for every vector loop to run many times over.
  for (const Layout layout : {Layout{"24bit", 24}, Layout{"32bit", 32}}) {
    const GlobalDib dib(MakeDib(layout, 67, 37, DistinctLabels(layout.bitCount)));
    for (const Case& c : cases) {
      const GlobalDib expected(c.op(dib.Get()));
      ASSERT_TRUE(expected) << c.name << " " << ImgError();
      for (int shift : orvo::test::StackShifts()) {
        SCOPED_TRACE(std::string(c.name) + ", " + layout.name + ", stack off by " + std::to_string(shift));
        std::vector<std::vector<uint8_t>> results;
        ASSERT_TRUE(orvo::test::CallInWindowsCallbacks([&] { results.push_back(GlobalDib(c.op(dib.Get())).Bytes()); },
                                                       shift));
        ASSERT_EQ(results.size(), 2u);
        for (const auto& bytes : results) EXPECT_EQ(bytes, expected.Bytes());
      }
    }
  }
}

}  // namespace
}  // namespace pixio::test
