/*
 * Checks the warning dialog model that every write must pass. On open it picks a boot options
 * provider from the image's PCI flag and kind, and it asks before a boot-time install. Selecting
 * combo index i stores boot entry i + 2 in the state, together with the stuck-reboot warning when
 * that entry carries it. Only the exact text "yes" enables Yes. The dialog writes its results into
 * the shared AppState: bootOption, bootOptionWarning, writeCount, the usage events and the
 * provider, which is dropped again when the dialog closes.
 */
#include "app/warn_dialog_model.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "iso/boot_options.h"
#include "support/fake_clock.h"
#include "support/recording_messages.h"

namespace brevane {
namespace {

class WarnDialogModelTest : public ::testing::Test {
 protected:
  // Kind 2 is the default here; kind 3 gives the diagnostics texts in the tests below. Level 2
  // shows up in the events as the auto configuration version.
  void Open(bool pciFlag, int isoKind = 2) {
    state.iso.flags.pci = pciFlag;
    state.iso.kind = static_cast<ReleaseKind>(isoKind);
    state.iso.releaseName = "R81.10";
    state.config.level = 2;
    model.open();
  }
  // Events recorded by the window, as name = data.
  std::vector<std::string> Events() const {
    std::vector<std::string> events;
    // Every event the dialog records must carry its name, "Warning".
    for (const UsageEvent& e : state.usage.specific()) {
      EXPECT_EQ(e.dialogName, "Warning");
      events.push_back(e.item + " = " + e.detail);
    }
    return events;
  }
  static Message Box(std::string text, MessageButtons buttons = MessageButtons::Ok,
                     MessageAnswer defaultAnswer = MessageAnswer::Ok) {
    return {std::move(text), "Warning", MessageIcon::Warning, buttons, defaultAnswer, true};
  }
  // The install question offers OK and Cancel and defaults to Cancel, so it cancels when no answer
  // is scripted.
  static Message AutoInstallQuestion() {
    return Box(warn_text::kAutoInstallQuestion, MessageButtons::OkCancel, MessageAnswer::Cancel);
  }

  AppState state;
  test::RecordingMessages messages;
  test::FakeClock clock;
  WarnDialogModel model{state, messages, clock};
};

TEST_F(WarnDialogModelTest, OpensWithTheProviderOfThePciFlag) {
  // A provider left over from an earlier window must be replaced by the one that fits the PCI
  // flag.
  state.bootOptionsProvider = MakeBootOptionsProvider(kMenuPci);  // left over
  // Opening resets the confirmation to on, whatever an earlier window left.
  state.confirmBeforeInstall = false;
  Open(false);
  ASSERT_NE(dynamic_cast<Kernel31IsoBootOptionsProvider*>(state.bootOptionsProvider.get()), nullptr);
  EXPECT_EQ(model.dialogResource(), 107);
  EXPECT_STREQ(model.eraseNotice(), warn_text::kEraseNotice);
  EXPECT_TRUE(state.confirmBeforeInstall);
  EXPECT_TRUE(model.confirmRadioChecked());
  EXPECT_FALSE(model.comboEnabled());
  EXPECT_EQ(model.comboLabels().size(), 3u);
  EXPECT_EQ(model.comboSelection(), 0);
  EXPECT_TRUE(model.checkBoxVisible());
  EXPECT_FALSE(model.checkBoxEnabled());
  EXPECT_FALSE(model.yesEnabled());

  // Closing with No and opening again with the PCI flag set switches to the other provider, which
  // has 11 entries and no check box.
  model.pressNo();
  Open(true);
  ASSERT_NE(dynamic_cast<Kernel26IsoBootOptionsProvider*>(state.bootOptionsProvider.get()), nullptr);
  EXPECT_EQ(model.comboLabels().size(), 11u);
  EXPECT_FALSE(model.checkBoxVisible());
  EXPECT_TRUE(messages.shown.empty());
}

// The choices are the entries of the menu the stick gets, the anaconda2 menu's
// three whatever the PCI flag: each choice's entry, its warning (at once, or behind
// the check box), the highest entry a write may carry and the recorded label.
TEST(WarnDialogModelOptions, FollowTheMenuTheStickGets) {
  const std::vector<std::string> kernel31 = {"Halvern appliance (any model)", "Ruvo Zavido with console",
                                             "Ruvo Zavido with VGA"};
  // The long list is taken from the provider itself, not spelled out here.
  const std::vector<std::string> kernel26(Kernel26IsoBootOptionsProvider().GetOptionLabels().begin(),
                                          Kernel26IsoBootOptionsProvider().GetOptionLabels().end());
  struct Case {
    bool anaconda2, pci;
    const std::vector<std::string>& labels;
    // The boot entry whose choice carries the stuck-reboot warning.
    int warnedEntry;
    bool checkBox;  // the warning waits behind the check box
  } cases[] = {
      {false, false, kernel31, 2, true},
      {true, false, kernel31, 2, true},
      {true, true, kernel31, 2, true},
      {false, true, kernel26, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "anaconda2 " << c.anaconda2 << " pci " << c.pci);
    AppState state;
    state.iso.kind = ReleaseKind::System;
    state.iso.flags.anaconda2 = c.anaconda2;
    state.iso.flags.pci = c.pci;
    test::RecordingMessages messages;
    test::FakeClock clock;
    WarnDialogModel model(state, messages, clock);
    model.open();
    EXPECT_EQ(model.comboLabels(), c.labels);
    EXPECT_EQ(model.checkBoxVisible(), c.checkBox);
    const int count = static_cast<int>(c.labels.size());
    // Entries run from 2 up to count + 1, so three labels give entries 2 to 4 and the last is 3 +
    // 1 = 4.
    EXPECT_EQ(LastBootEntry(state.iso), count + 1);

    messages.answers = {MessageAnswer::Ok};
    // Answering OK to the install question enables the combo.
    model.clickInstallOnBoot();
    for (int i = count - 1; i >= 0; --i) {
      SCOPED_TRACE(i);
      const std::size_t shown = messages.shown.size();
      model.selectOption(i);
      // The warned entry is 2 for the three-entry menu (index 0) and 4 for the long one (index 2).
      const bool warned = i + 2 == c.warnedEntry;
      EXPECT_EQ(state.bootOption, i + 2);
      EXPECT_EQ(state.bootOptionWarning, warned ? kStuckRebootWarning : "");
      EXPECT_EQ(model.checkBoxEnabled(), warned && c.checkBox);
      // A box pops up at once only when the entry is warned and there is no check box to hold the
      // warning.
      EXPECT_EQ(messages.shown.size(), shown + (warned && !c.checkBox ? 1 : 0));
    }
    model.setConfirmText("yes");
    ASSERT_TRUE(model.pressYes());
    EXPECT_EQ(state.bootOption, 2);
    ASSERT_FALSE(state.usage.specific().empty());
    EXPECT_EQ(state.usage.specific().back().item, "installation type");
    // The recorded installation type is the label of the last choice, index 0.
    EXPECT_EQ(state.usage.specific().back().detail, c.labels.front());
  }
}

TEST_F(WarnDialogModelTest, Kernel26WarnsAtOnce) {
  Open(true);
  messages.answers = {MessageAnswer::Ok};
  model.clickInstallOnBoot();
  EXPECT_TRUE(model.comboEnabled());
  // After OK the confirmation gives way to the install on boot.
  EXPECT_FALSE(state.confirmBeforeInstall);
  EXPECT_EQ(state.bootOption, 2);
  model.selectOption(2);
  EXPECT_EQ(state.bootOption, 4);
  EXPECT_EQ(state.bootOptionWarning, kStuckRebootWarning);
  // The question comes first, then the warning for entry 4 (index 2).
  EXPECT_EQ(messages.shown, (std::vector<Message>{AutoInstallQuestion(), Box(kStuckRebootWarning)}));
  model.selectOption(3);
  EXPECT_EQ(state.bootOption, 5);
  EXPECT_EQ(state.bootOptionWarning, "");
  // Entry 5 carries no warning, so no new box appears.
  EXPECT_EQ(messages.shown.size(), 2u);
}

TEST_F(WarnDialogModelTest, Kernel31WarnsThroughTheCheckBox) {
  Open(false);
  messages.answers = {MessageAnswer::Ok};
  model.clickInstallOnBoot();
  EXPECT_EQ(state.bootOption, 2);
  // With a check box the warning is set on the state but not shown yet.
  EXPECT_EQ(state.bootOptionWarning, kStuckRebootWarning);
  EXPECT_TRUE(model.checkBoxEnabled());
  EXPECT_EQ(messages.shown, std::vector<Message>{AutoInstallQuestion()});

  // Ticking the box shows the held warning; unticking shows nothing, and each new tick shows it
  // again.
  model.clickCheckBox();
  EXPECT_TRUE(model.checkBoxChecked());
  EXPECT_EQ(messages.shown.back(), Box(kStuckRebootWarning));
  model.clickCheckBox();  // unticking says nothing
  EXPECT_EQ(messages.shown.size(), 2u);
  model.clickCheckBox();
  EXPECT_EQ(messages.shown.size(), 3u);

  // Index 1 is entry 3, which has no warning, so the box is cleared and disabled.
  model.selectOption(1);
  EXPECT_EQ(state.bootOption, 3);
  EXPECT_FALSE(model.checkBoxChecked());
  EXPECT_FALSE(model.checkBoxEnabled());
  model.clickCheckBox();  // disabled
  EXPECT_EQ(messages.shown.size(), 3u);
}

TEST_F(WarnDialogModelTest, CancelKeepsTheConfirmation) {
  state.bootOption = 7;  // from an earlier write
  Open(true);
  // No answer is scripted, so the question's default, Cancel, is what comes back.
  model.clickInstallOnBoot();  // the default answer is Cancel
  EXPECT_TRUE(model.confirmRadioChecked());
  EXPECT_TRUE(state.confirmBeforeInstall);
  EXPECT_FALSE(model.comboEnabled());
  // With the install cancelled, the entry from the earlier write stays as it was.
  EXPECT_EQ(state.bootOption, 7);
  model.selectOption(2);  // the disabled combo box cannot change
  EXPECT_EQ(state.bootOption, 7);
  EXPECT_EQ(messages.shown.size(), 1u);
}

TEST_F(WarnDialogModelTest, YesNeedsTheTypedConfirmation) {
  Open(true);
  // Only the exact lowercase word passes; case, spaces, a prefix and repeats are all refused.
  for (const char* text : {"", "ye", "Yes", "YES", "yes ", " yes", "yesyesyes", "yesyesyesyes"}) {
    model.setConfirmText(text);
    EXPECT_FALSE(model.yesEnabled()) << text;
    EXPECT_FALSE(model.pressYes());
  }
  EXPECT_TRUE(model.isOpen());
  model.setConfirmText("yes");
  EXPECT_TRUE(model.yesEnabled());
}

TEST_F(WarnDialogModelTest, ConfirmationDefaultRecordsLocalBoot) {
  state.writeCount = 3;
  Open(true);
  messages.answers = {MessageAnswer::Ok};
  model.clickInstallOnBoot();
  model.selectOption(4);
  // Going back to confirming resets the entry to 1 and drops the warning.
  model.clickConfirmBeforeInstall();
  EXPECT_EQ(state.bootOption, 1);
  EXPECT_EQ(state.bootOptionWarning, "");
  EXPECT_FALSE(model.comboEnabled());

  model.setConfirmText("yes");
  ASSERT_TRUE(model.pressYes());
  EXPECT_EQ(model.result(), 1);
  EXPECT_FALSE(model.isOpen());
  // Closing with Yes drops the provider and raises the write count from 3 to 4.
  EXPECT_EQ(state.bootOptionsProvider, nullptr);
  EXPECT_EQ(state.writeCount, 4);
  // The events carry the count from before the raise, 3, and name the choice local boot.
  EXPECT_EQ(Events(),
            (std::vector<std::string>{"ISO version = R81.10", "auto configuration version = 2", "number of burns = 3",
                                      "number of configurations = 0", "installation type = local boot"}));
}

TEST_F(WarnDialogModelTest, AutomaticInstallRecordsTheChosenLabel) {
  Open(false);
  messages.answers = {MessageAnswer::Ok};
  model.clickInstallOnBoot();
  // Index 2 is entry 4, which carries no warning on this menu.
  model.selectOption(2);
  model.setConfirmText("yes");
  ASSERT_TRUE(model.pressYes());
  EXPECT_EQ(state.bootOption, 4);
  EXPECT_EQ(state.bootOptionWarning, "");
  EXPECT_EQ(Events().back(), "installation type = Ruvo Zavido with VGA");
}

TEST_F(WarnDialogModelTest, NoKeepsTheLastChoice) {
  Open(true);
  messages.answers = {MessageAnswer::Ok};
  model.clickInstallOnBoot();
  model.selectOption(5);
  // No keeps index 5 as entry 7 but leaves the write count at 1 and records no events.
  model.pressNo();
  EXPECT_EQ(model.result(), 0);
  EXPECT_EQ(state.bootOption, 7);
  EXPECT_EQ(state.bootOptionsProvider, nullptr);
  EXPECT_EQ(state.writeCount, 1);
  EXPECT_TRUE(state.usage.specific().empty());
}

// An entry kept from an earlier window ("&No" keeps it) must not travel with a
// diagnostics write, which has no menu.
TEST_F(WarnDialogModelTest, DiagnosticsImageOnlyConfirms) {
  state.bootOption = 5;
  state.bootOptionWarning = kStuckRebootWarning;
  // Kind 3 with an entry and a warning left over from before.
  Open(true, 3);
  EXPECT_EQ(model.dialogResource(), 143);
  EXPECT_STREQ(model.eraseNotice(), warn_text::kEraseNoticeDiag);
  EXPECT_EQ(state.bootOptionsProvider, nullptr);
  EXPECT_TRUE(model.comboLabels().empty());
  // With no menu there is no question to ask.
  model.clickInstallOnBoot();
  EXPECT_TRUE(messages.shown.empty());
  model.setConfirmText("yes");
  ASSERT_TRUE(model.pressYes());
  // Yes resets the left-over entry to 1 and clears its warning, and records no events.
  EXPECT_EQ(state.bootOption, 1);
  EXPECT_EQ(state.bootOptionWarning, "");
  EXPECT_EQ(state.writeCount, 2);
  EXPECT_TRUE(state.usage.specific().empty());
}

// A write to several drives names each and speaks of them all; one drive keeps the
// window of one stick, whatever the image.
TEST_F(WarnDialogModelTest, SeveralDrivesAreNamedAndConfirmedAtOnce) {
  const DriveRecord sdb{"/dev/sdb", "", 16'000'000'000, 15'990'000'000, "Kingston", "DataTraveler"};
  const DriveRecord sdc{"/dev/sdc", "", 8'000'000'000, 7'990'000'000, "SanDisk", "Ultra"};
  const struct {
    std::vector<DriveRecord> targets;
    int isoKind;
    const char* notice;
    std::vector<std::string> lines;
  } cases[] = {
      {{sdb, sdc},
       2,
       warn_text::kEraseNoticeSeveral,
       {"/dev/sdb: Kingston DataTraveler, 16.00 GB", "/dev/sdc: SanDisk Ultra, 8.00 GB"}},
      {{sdb, sdc},
       3,
       warn_text::kEraseNoticeSeveralDiag,
       {"/dev/sdb: Kingston DataTraveler, 16.00 GB", "/dev/sdc: SanDisk Ultra, 8.00 GB"}},
      {{sdb}, 2, warn_text::kEraseNotice, {}},
      {{sdb}, 3, warn_text::kEraseNoticeDiag, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice);
    AppState fresh;
    WarnDialogModel warning{fresh, messages, clock};
    fresh.iso.kind = static_cast<ReleaseKind>(c.isoKind);
    // The targets are set before open, which picks the notice from their count and the image kind.
    warning.setTargets(c.targets);
    warning.open();
    EXPECT_STREQ(warning.eraseNotice(), c.notice);
    // Two drives give one summary line each, in the form "root: vendor model, size"; a single
    // drive gives none.
    EXPECT_EQ(warning.targetLines(), c.lines);
    warning.setConfirmText("yes");
    ASSERT_TRUE(warning.pressYes());
    // The count rises once from its starting value of 1, whatever the number of drives.
    EXPECT_EQ(fresh.writeCount, 2);  // one confirmation, however many drives
  }
}

}  // namespace
}  // namespace brevane
