#include "cli/terminal_job_view.h"

#include <gtest/gtest.h>

#include <sstream>

namespace brevane {
namespace {

// Several jobs on a terminal: the block of lines is redrawn over itself, but never
// over what was printed below it meanwhile, and no line is long enough to wrap.
TEST(TargetLinesTest, RedrawsTheBlockInPlaceButNotOverOtherOutput) {
  std::ostringstream out;
  TargetLines lines(out, 60);
  TerminalJobView a(out, {"/dev/sdb", &lines});
  TerminalJobView b(out, {"/dev/sdc", &lines});
  const int row = a.addStepRow(1, "Formatting");
  b.addStepRow(1, "Formatting");
  lines.draw();
  EXPECT_EQ(out.str(), "\r\x1b[2K/dev/sdb  1. Formatting\n\r\x1b[2K/dev/sdc  1. Formatting\n");

  out.str("");
  a.setStepRow(row, "50", "Under a minute");
  b.endWindow(1);
  lines.draw();
  EXPECT_EQ(out.str(),
            "\x1b[2A"                                                                 // back over the two lines
            "\r\x1b[2K/dev/sdb  1. Formatting  [############------------] 50%  Re\n"  // cut at 59 columns
            "\r\x1b[2K/dev/sdc  1. Formatting  Failed (elapsed 00:00:00)\n");

  out.str("");
  lines.blockBroken();  // a box was printed under the block
  lines.draw();
  EXPECT_EQ(out.str().find("\x1b[2A"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("/dev/sdc  1. Formatting  Failed"), std::string::npos);
}

}  // namespace
}  // namespace brevane
