/*
 * Builds the about box from an AboutModel: a header with the icon and the version line, the
 * information text in a read-only field sized to its own lines, and OK and Cancel buttons. The
 * constructor opens the model and done closes it, so each dialog pairs one open with one close
 * whichever way it ends. The dialog and its controls take their resource symbols as object names.
 */
#include "ui/about_dialog.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QtMath>

#include "app/about_model.h"
#include "stats/resource_ids.h"
#include "ui/center_window.h"
#include "ui/dialog_widgets.h"
#include "ui/icons.h"
#include "ui/usage_event_filter.h"

namespace brevane {

InformationTextEdit::InformationTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setContextMenuPolicy(Qt::PreventContextMenu);
}

// The policy already prevents the menu; any event that still arrives is accepted and discarded.
void InformationTextEdit::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
}

AboutDialog::AboutDialog(AboutModel& model, UsageEventFilter* usage, QWidget* parent)
    : CenteredDialog(parent), model_(model) {
  // Opened before versionLine and informationText are read.
  model_.open();
  setObjectName(ControlSymbol(res::IDD_TERMS));
  setWindowTitle(QString::fromUtf8(about_text::kTitle));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* icon = new QLabel(this);
  icon->setObjectName(ControlSymbol(res::IDI_USB_IN));
  icon->setPixmap(IconPixmap(res::IDI_USB_IN, 32, devicePixelRatioF()));
  auto* version = new QLabel(QString::fromStdString(model_.versionLine()), this);
  version->setObjectName(ControlSymbol(res::IDC_BUILD));
  version->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(icon);
  header->addWidget(version, 1);

  auto* text = new InformationTextEdit(this);
  text->setObjectName(ControlSymbol(res::IDC_TERMS));
  // The text keeps a carriage return before each line feed; a text field here
  // breaks lines at the line feed alone.
  QString information = QString::fromStdString(model_.informationText());
  information.remove(QLatin1Char('\r'));
  text->setPlainText(information);
  // Large enough to show the text's own lines whole, without a scroll bar.
  const QFontMetrics metrics = text->fontMetrics();
  // One more line than the text holds: ten lines ask for eleven line spacings plus the frame and
  // margins.
  const QStringList lines = information.split(QLatin1Char('\n'));
  int widest = 0;
  for (const QString& line : lines) widest = qMax(widest, metrics.horizontalAdvance(line));
  // Frame and document margin count on both sides; the width also reserves a scroll bar and one
  // average character of slack.
  const int chrome = 2 * (text->frameWidth() + qCeil(text->document()->documentMargin()));
  const int scrollBar = text->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  text->setMinimumSize(widest + chrome + scrollBar + metrics.averageCharWidth(),
                       metrics.lineSpacing() * static_cast<int>(lines.size() + 1) + chrome);

  const auto [buttons, ok, cancel] = MakeClosingButtons(about_text::kOk, about_text::kCancel, this);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(16, 16, 16, 12);
  root->setSpacing(12);
  root->addLayout(header);
  root->addWidget(text, 1);
  root->addLayout(buttons);

  // Without a filter the box records no usage.
  if (usage) usage->watch(this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  ok->setFocus();
}

// Accept and reject both end here, including closing by the window's x, so the model is closed on
// every path.
void AboutDialog::done(int result) {
  model_.close();
  QDialog::done(result);
}

}  // namespace brevane
