/*
 * Checks CompletionModel, the dialog that ends a job. Whether it appears depends on the job stage.
 * The removal warning, the height cut and which of the two OK buttons shows depend on the ISO kind
 * and the boot option.
 */
#include "app/completion_model.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(CompletionModel, VariantByJobIsoAndBootEntry) {
  struct Case {
    JobStage stage;
    ReleaseKind kind;
    int bootOption;
    bool shown;
    bool warning;
  };
  // Only Done shows the dialog, yet the Failed System case with boot option 3 still reports the
  // warning, so the warning is worked out apart from the stage.
  const Case cases[] = {
      {JobStage::Done, ReleaseKind::System, 1, true, false},
      {JobStage::Done, ReleaseKind::System, 3, true, true},
      {JobStage::Done, ReleaseKind::Strelon, 2, true, true},
      {JobStage::Done, ReleaseKind::None, 12, true, true},
      {JobStage::Done, ReleaseKind::Diag, 3, true, false},  // the diagnostics image installs nothing
      {JobStage::Failed, ReleaseKind::System, 3, false, true},
      {JobStage::TransferringIso, ReleaseKind::System, 1, false, false},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(static_cast<int>(c.stage)) + "/" +
                             std::to_string(static_cast<int>(c.kind)) + "/" + std::to_string(c.bootOption);
    CompletionModel model(c.stage, c.kind, c.bootOption);
    EXPECT_EQ(model.shown(), c.shown) << what;
    // open() takes effect only for a shown model, so isOpen matches shown.
    model.open();
    EXPECT_EQ(model.isOpen(), c.shown) << what;
    EXPECT_EQ(model.warningShown(), c.warning) << what;
    EXPECT_STREQ(model.warningText(), c.warning ? completion_text::kWarning : "") << what;
    // Without the warning the dialog is cut by 60 in height and the upper OK button takes the
    // lower one's place.
    EXPECT_EQ(model.heightReduction(), c.warning ? 0 : 60) << what;
    EXPECT_EQ(model.upperOkVisible(), !c.warning) << what;
    EXPECT_EQ(model.lowerOkVisible(), c.warning) << what;
  }
}

TEST(CompletionModel, TextsAndButtons) {
  CompletionModel model(JobStage::Done, ReleaseKind::System, 3);
  EXPECT_EQ(CompletionModel::DialogResource(), 137);
  EXPECT_STREQ(model.title(), "Success");
  EXPECT_STREQ(model.text(), "Process has completed successfully.\nThe device can be safely removed from the system.");
  EXPECT_STREQ(model.warningText(),
               "Warning: If you do not remove this USB drive before rebooting, the appliance or computer it is "
               "connected to will be reformatted and reimaged without user notification.");
  // Either OK button closes the dialog; it is reopened before each press.
  for (int button : {CompletionModel::kLowerOkId, CompletionModel::kUpperOkId}) {
    model.open();
    model.pressButton(button);
    EXPECT_FALSE(model.isOpen()) << button;
  }
}

}  // namespace
}  // namespace brevane
