// The about box, opened from the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "ui_fixtures.h"

namespace brevane::test {
namespace {

TEST(AboutDialogTest, ShowsTheVersionAndAnInformationTextThatCanOnlyBeCopied) {
  WindowHarness h;
  h.open();
  bool checked = false;
  // Registered before the click at the bottom that opens the box; checked proves these checks ran
  // while the box was open.
  WhenModal([&](QWidget* w) {
    checked = true;
    EXPECT_EQ(w->objectName(), "IDD_TERMS");
    EXPECT_EQ(w->windowTitle(), "About Brevane");
    ASSERT_NE(w->findChild<QLabel*>("IDC_BUILD"), nullptr);
    EXPECT_EQ(w->findChild<QLabel*>("IDC_BUILD")->text(), "Version 1.0.0 (Build 201)");
    auto* text = w->findChild<QPlainTextEdit*>("IDC_TERMS");
    ASSERT_NE(text, nullptr);
    const QString original = text->toPlainText();
    EXPECT_TRUE(original.contains("kb10402"));
    // The text's line breaks must be plain newlines.
    EXPECT_FALSE(original.contains('\r'));
    EXPECT_TRUE(text->isReadOnly());

    text->setFocus();
    // Typing, Delete, and Ctrl+A followed by Ctrl+X must all leave the text unchanged, and the cut
    // must not reach the clipboard, which still holds kept.
    QTest::keyClicks(text, "typed");
    QTest::keyClick(text, Qt::Key_Delete);
    QApplication::clipboard()->setText("kept");
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(text->toPlainText(), original);
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);  // copying still works
    // After Ctrl+A the whole text is selected, so the copy takes all of it.
    EXPECT_EQ(QApplication::clipboard()->text(), original);

    // A context menu would offer editing actions, so none may open.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), text->viewport()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(text->viewport(), &menu);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    QTest::mouseClick(w->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
  });
  QTest::mouseClick(h.find<QPushButton>("ID_HELPME"), Qt::LeftButton);
  EXPECT_TRUE(checked);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  const std::vector<std::string> events = GenericEvents(h.state);
  // The usage log must show the click in the main window, the dialog's start, the focus on the
  // text, and its OK button under id 1.
  for (const char* line : {"Halvern Brevane|ID_HELPME|button pressed", "About Brevane||init dialog",
                           "About Brevane|IDC_TERMS|editbox get focus", "About Brevane|1|button pressed"}) {
    EXPECT_NE(std::find(events.begin(), events.end(), line), events.end()) << line;
  }
}

}  // namespace
}  // namespace brevane::test
