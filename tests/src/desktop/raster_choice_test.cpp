/*
 * Checks how the desktop program picks between WebKit's default painting and painting on the
 * processor. The first test covers the bare decision, the second the search for a render node, and
 * the last joins both and checks the environment variables that carry the result. Temporary
 * folders take the place of the device folder, so the outcome does not hang on the GPU of the
 * machine that runs the tests.
 */
#include "desktop/raster_choice.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "support/scoped_env.hpp"

namespace dorvant::desktop {
namespace {

using dorvant::testing::ScopedEnv;
using dorvant::testing::TempDir;

TEST(RasterChoice, PaintsOnTheProcessorWhenGlCanOnlyBeSoftware) {
  struct Case {
    bool render_node;
    std::string libgl_always_software;
    Raster expected;
  };
  // With a render node the text decides: 1, TRUE, Yes and y mean the processor. Without one the
  // answer is the processor even for "0".
  const Case cases[] = {
      {true, "", Raster::kWebKitDefault},      {true, "0", Raster::kWebKitDefault},
      {true, "false", Raster::kWebKitDefault}, {true, "no", Raster::kWebKitDefault},
      {true, "1", Raster::kProcessor},         {true, "TRUE", Raster::kProcessor},
      {true, "Yes", Raster::kProcessor},       {true, "y", Raster::kProcessor},
      {false, "", Raster::kProcessor},         {false, "0", Raster::kProcessor},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.render_node ? "render node, " : "no render node, ") + "LIBGL_ALWAYS_SOFTWARE='" +
                 c.libgl_always_software + "'");
    EXPECT_EQ(choose_raster(c.render_node, c.libgl_always_software), c.expected);
  }
}

TEST(RasterChoice, FindsARenderNodeAmongTheDriNodes) {
  TempDir dri;
  // A missing folder counts as no render node, not as an error.
  EXPECT_FALSE(has_render_node(dri.path() / "absent"));
  std::ofstream(dri.path() / "card0").put('\n');
  EXPECT_FALSE(has_render_node(dri.path())) << "a display node alone draws nothing off screen";
  // A plain file is enough, as the entry's name is what counts here.
  std::ofstream(dri.path() / "renderD128").put('\n');
  EXPECT_TRUE(has_render_node(dri.path()));
}

// The variables are set only where the machine has no GPU, and never over a value already set.
TEST(RasterChoice, SetsTheVariablesOnlyWhereNothingSetThemBefore) {
  TempDir with_gpu, without_gpu;
  std::ofstream(with_gpu.path() / "renderD128").put('\n');
  // Unset for the whole test, so a value from the outer environment cannot decide the first two
  // blocks.
  ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", std::nullopt);
  auto variable = [](const char* name) {
    // A null result becomes nullopt, which keeps an unset variable apart from an empty one.
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  {
    ScopedEnv unset(kProcessorRasterVariable, std::nullopt);
    ScopedEnv no_gl_choice(kGdkGlVariable, std::nullopt);
    // The GPU folder goes first: once the other call has set the variable, it would count as a
    // choice already made.
    EXPECT_EQ(apply_raster_choice(with_gpu.path()), Raster::kWebKitDefault);
    EXPECT_EQ(variable(kProcessorRasterVariable), std::nullopt);
    EXPECT_EQ(variable(kGdkGlVariable), std::nullopt);
    EXPECT_EQ(apply_raster_choice(without_gpu.path()), Raster::kProcessor);
    EXPECT_EQ(variable(kProcessorRasterVariable), "1");
    EXPECT_EQ(variable(kGdkGlVariable), "disable");
  }
  {
    ScopedEnv user_choice(kProcessorRasterVariable, "0");
    ScopedEnv no_gl_choice(kGdkGlVariable, std::nullopt);
    EXPECT_EQ(apply_raster_choice(without_gpu.path()), Raster::kWebKitDefault);
    EXPECT_EQ(variable(kProcessorRasterVariable), "0");
    EXPECT_EQ(variable(kGdkGlVariable), std::nullopt) << "the user's own choice is left whole";
  }
  {
    ScopedEnv unset(kProcessorRasterVariable, std::nullopt);
    ScopedEnv gl_choice(kGdkGlVariable, "gles");
    ScopedEnv forced("LIBGL_ALWAYS_SOFTWARE", "1");
    // The forced software GL outweighs the render node, and the GL value already set stays while
    // the unset variable is filled in.
    EXPECT_EQ(apply_raster_choice(with_gpu.path()), Raster::kProcessor);
    EXPECT_EQ(variable(kProcessorRasterVariable), "1");
    EXPECT_EQ(variable(kGdkGlVariable), "gles");
  }
}

}  // namespace
}  // namespace dorvant::desktop
