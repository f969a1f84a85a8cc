/*
 * Builds the main window (header, four numbered steps and a button bar) and binds its controls to
 * a MainWindowModel. Each handler calls the model and then refresh(), which reads all shown state
 * back; the window keeps only the combo box items it last showed. start() must follow construction
 * to open the model. Dialogs run modally, and a write job hides the window while the JobRunner
 * blocks. busy() combines jobRunning_ and any modal widget to decide whether a focus-out commit or
 * a hand-over through takeIso may act.
 */
#include "ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "app/about_model.h"
#include "app/main_window_model.h"
#include "app/warn_dialog_model.h"
#include "stats/resource_ids.h"
#include "ui/about_dialog.h"
#include "ui/center_window.h"
#include "ui/combo_focus.h"
#include "ui/dialog_launcher.h"
#include "ui/dialog_widgets.h"
#include "ui/icons.h"
#include "ui/job_runner.h"
#include "ui/status_line_widget.h"
#include "ui/usage_event_filter.h"
#include "ui/warn_dialog.h"

namespace brevane {

namespace {

// Logical pixel sizes; IconLabel renders them at the parent's device pixel ratio.
constexpr int kStepIconSize = 24;
constexpr int kLogoSize = 32;

// The pixmap is rendered once, at the parent's ratio when the label is made, and the fixed size
// keeps layouts from stretching it.
QLabel* IconLabel(int icon, int size, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(ControlSymbol(icon));
  label->setPixmap(IconPixmap(icon, size, parent->devicePixelRatioF()));
  label->setFixedSize(size, size);
  return label;
}

QPushButton* Button(const char* text, int control, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(ControlSymbol(control));
  return button;
}

}  // namespace

MainWindow::MainWindow(MainWindowModel& model, MainWindowParts parts, QWidget* parent)
    : CenteredDialog(parent), model_(model), parts_(std::move(parts)) {
  setObjectName(ControlSymbol(res::IDD_CONFIG));
  setWindowTitle(QString::fromUtf8(main_text::kTitle));
  setWindowIcon(IconOf(res::IDI_USB_IN));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowMinimizeButtonHint, true);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(buildHeader());
  root->addWidget(Separator(this));
  root->addWidget(buildSteps(), 1);
  root->addWidget(Separator(this));
  root->addWidget(buildButtons());
  // The larger of 600 pixels and 92 average characters; with a 7-pixel average character, that is
  // 644.
  setMinimumWidth(qMax(600, fontMetrics().averageCharWidth() * 92));

  // The usage hook sees every click before the window acts on it.
  if (parts_.usage) parts_.usage->watch(this);
  // Runs after every control is built, since bind connects each of the pointers set above.
  bind();
}

QWidget* MainWindow::buildHeader() {
  auto* header = new QWidget(this);
  auto* logo = IconLabel(res::IDI_DOK, kLogoSize, header);
  auto* heading = new QLabel(QString::fromUtf8(main_text::kHeading), header);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  heading->setWordWrap(true);
  auto* layout = new QHBoxLayout(header);
  layout->setContentsMargins(14, 10, 16, 10);
  layout->setSpacing(12);
  layout->addWidget(logo, 0, Qt::AlignVCenter);
  layout->addWidget(heading, 1, Qt::AlignVCenter);
  return header;
}

QWidget* MainWindow::buildSteps() {
  // The steps sit on a white area; labels are transparent and show it through.
  auto* area = new QWidget(this);
  area->setObjectName(QStringLiteral("StepsArea"));
  QPalette white = area->palette();
  white.setColor(QPalette::Window, Qt::white);
  area->setPalette(white);
  area->setAutoFillBackground(true);

  auto* grid = new QGridLayout(area);
  grid->setContentsMargins(16, 20, 18, 20);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(6);
  // Column 2, holding the boxes and status texts, takes all extra width.
  grid->setColumnStretch(2, 1);

  auto stepLabel = [area](const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), area);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
  };

  // 1: the ISO, with its status line below the box.
  iso_ = new QComboBox(area);
  iso_->setObjectName(ControlSymbol(res::IDC_ISO_FILENAME));
  iso_->setEditable(true);
  // With NoInsert, Enter never adds typed text to the list, whose items come only from the model's
  // isoChoices.
  iso_->setInsertPolicy(QComboBox::NoInsert);
  iso_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  iso_->setMinimumContentsLength(30);
  // No limit of the box's own: a pasted path cut short would name another file; the
  // model refuses a path too long and says so.
  // Typed paths are never completed from the recent list behind the operator's back.
  iso_->setCompleter(nullptr);
  QLabel* isoLabel = stepLabel(main_text::kIsoLabel);
  isoLabel->setBuddy(iso_);
  browse_ = Button(main_text::kBrowse, res::IDC_BROWSE, area);
  status_ = new StatusLineWidget(area);
  status_->setObjectName(ControlSymbol(res::IDC_ISO_MSG));
  grid->addWidget(IconLabel(res::IDI_NUM_1_WHITE_BG, kStepIconSize, area), 0, 0);
  grid->addWidget(isoLabel, 0, 1);
  grid->addWidget(iso_, 0, 2);
  grid->addWidget(browse_, 0, 3);
  grid->addWidget(status_, 1, 2, 1, 2);
  // Rows 2, 4 and 6 are spacer rows with minimum heights between the steps.
  grid->setRowMinimumHeight(2, 8);

  // 2 and 3: a button and its status text.
  auto stepRow = [&](int row, int icon, const char* label, QPushButton* button, QLabel* text) {
    text->setWordWrap(true);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    line->addWidget(button);
    line->addWidget(text, 1);
    grid->addWidget(IconLabel(icon, kStepIconSize, area), row, 0);
    grid->addWidget(stepLabel(label), row, 1);
    grid->addLayout(line, row, 2, 1, 2);
  };
  configure_ = Button(main_text::kConfigure, res::ID_DO_CONFIGURE, area);
  configured_ = new QLabel(area);
  configured_->setObjectName(ControlSymbol(res::IDC_MSG_CONFIGURED));
  stepRow(3, res::IDI_NUM_2_WHITE_BG, main_text::kConfigurationLabel, configure_, configured_);
  grid->setRowMinimumHeight(4, 14);
  hotfix_ = Button(main_text::kSelectHotfixes, res::ID_ADD_HOTFIX, area);
  hotfixText_ = new QLabel(area);
  hotfixText_->setObjectName(ControlSymbol(res::IDC_MSG_HOTFIX));
  stepRow(5, res::IDI_NUM_3_WHITE_BG, main_text::kHotfixLabel, hotfix_, hotfixText_);
  grid->setRowMinimumHeight(6, 14);
  // The two buttons are as wide as the wider of them.
  const int buttonWidth = qMax(configure_->sizeHint().width(), hotfix_->sizeHint().width());
  configure_->setMinimumWidth(buttonWidth);
  hotfix_->setMinimumWidth(buttonWidth);

  // 4: the destination.
  destination_ = new QComboBox(area);
  destination_->setObjectName(ControlSymbol(res::IDC_DESTINATION));
  destination_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  destination_->setMinimumContentsLength(30);
  QLabel* destinationLabel = stepLabel(main_text::kDestinationLabel);
  destinationLabel->setBuddy(destination_);
  grid->addWidget(IconLabel(res::IDI_NUM_4_WHITE_BG, kStepIconSize, area), 7, 0);
  grid->addWidget(destinationLabel, 7, 1);
  grid->addWidget(destination_, 7, 2, 1, 2);
  verify_ = new QCheckBox(QString::fromUtf8(main_text::kVerify), area);
  verify_->setObjectName(ControlSymbol(res::IDC_VERIFY));
  grid->addWidget(verify_, 8, 2, 1, 2);
  // Row 9 absorbs extra height, so the steps stay at the top.
  grid->setRowStretch(9, 1);
  return area;
}

QWidget* MainWindow::buildButtons() {
  auto* bar = new QWidget(this);
  about_ = Button(main_text::kAbout, res::ID_HELPME, bar);
  go_ = Button(main_text::kGo, res::ID_GO, bar);
  go_->setDefault(true);
  exit_ = Button(main_text::kExit, res::ID_EXIT, bar);
  // All three bar buttons share the widest hint, with 88 pixels as the floor.
  const int width = std::max({about_->sizeHint().width(), go_->sizeHint().width(), exit_->sizeHint().width(), 88});
  for (QPushButton* button : {about_, go_, exit_}) button->setMinimumWidth(width);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(16, 10, 18, 12);
  layout->addWidget(about_);
  layout->addStretch(1);
  layout->addWidget(go_);
  layout->addWidget(exit_);
  return bar;
}

void MainWindow::bind() {
  // activated fires only on the operator's choice, not on the programmatic changes refresh makes.
  connect(iso_, &QComboBox::activated, this, &MainWindow::onIsoActivated);
  iso_->installEventFilter(this);
  connect(browse_, &QPushButton::clicked, this, &MainWindow::onBrowse);
  connect(configure_, &QPushButton::clicked, this, &MainWindow::onConfigure);
  connect(hotfix_, &QPushButton::clicked, this, &MainWindow::onHotfixes);
  connect(destination_, &QComboBox::activated, this, &MainWindow::onDestinationActivated);
  // clicked, unlike toggled, is not emitted by setChecked, so refresh does not echo the model's
  // value back into it.
  connect(verify_, &QCheckBox::clicked, this, [this](bool checked) { model_.setVerify(checked); });
  connect(about_, &QPushButton::clicked, this, &MainWindow::onAbout);
  connect(go_, &QPushButton::clicked, this, &MainWindow::onGo);
  // Exit goes through reject, so the model's exit confirmation applies to it as to Esc.
  connect(exit_, &QPushButton::clicked, this, &MainWindow::reject);
}

void MainWindow::start() {
  // The model must be opened before the first refresh reads it.
  model_.open();
  refresh();
}

void MainWindow::refreshIsoChoices() {
  QStringList choices;
  for (const std::string& path : model_.isoChoices()) choices.append(PathText(path));
  QStringList current;
  for (int i = 0; i < iso_->count(); ++i) current.append(iso_->itemText(i));
  // Unchanged choices leave the box alone, keeping its edit text and cursor position.
  if (choices == current) return;
  // Blocks the box's signals while it is cleared and refilled, so the refill is not reported as an
  // edit.
  const QSignalBlocker block(iso_);
  const QString text = iso_->currentText();
  iso_->clear();
  iso_->addItems(choices);
  // No item is selected after the refill, and the text the operator had is put back instead of the
  // first item's.
  iso_->setCurrentIndex(-1);
  iso_->setEditText(text);
}

void MainWindow::refreshDestinations() {
  QStringList texts;
  for (const std::string& text : model_.destinationTexts()) texts.append(PathText(text));
  // The blocker also covers setCurrentIndex, so aligning the selection with the model triggers no
  // handler.
  const QSignalBlocker block(destination_);
  QStringList current;
  for (int i = 0; i < destination_->count(); ++i) current.append(destination_->itemText(i));
  if (texts != current) {
    destination_->clear();
    destination_->addItems(texts);
  }
  // The selection is set from the model even when the texts did not change.
  destination_->setCurrentIndex(model_.destinationSelection());
}

void MainWindow::refresh() {
  refreshIsoChoices();
  const StatusLine line = model_.statusLine();
  status_->setLine(QString::fromStdString(line.iconName), Text(line.title), Text(line.message));
  configure_->setEnabled(model_.configureEnabled());
  configured_->setText(Text(model_.configurationText()));
  configured_->setVisible(model_.configurationTextVisible());
  hotfix_->setEnabled(model_.hotfixEnabled());
  hotfixText_->setText(Text(model_.hotfixText()));
  refreshDestinations();
  verify_->setChecked(model_.verifyChecked());
  go_->setEnabled(model_.goEnabled());
}

QString MainWindow::isoText() const {
  return iso_->currentText();
}

// Hands the box's current text to the model and redraws everything from it.
void MainWindow::commitIsoText() {
  model_.OnIsoPathChanged(PathOf(isoText()));
  refresh();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The box keeps the focus and the keys for its edit field.
  if (watched == iso_) {
    if (event->type() == QEvent::FocusOut) {
      // The operator leaves the box for another control or another application
      // alike. The box's own drop-down is no leaving, and while a dialog of this
      // window or a write has the window nothing the operator typed changes.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // Commits only on a real departure: not for popup focus, not into the box's own drop-down,
      // and not while busy() is true.
      if (reason != Qt::PopupFocusReason && !FocusWentToOwnDropDown(iso_) && !busy()) commitIsoText();
    } else if (event->type() == QEvent::KeyPress) {
      // Enter takes the typed path before "Go!" (the default button) sees the key.
      const int key = static_cast<QKeyEvent*>(event)->key();
      // This filter does not consume the key itself, so the commit happens first and the key then
      // goes on.
      if (key == Qt::Key_Return || key == Qt::Key_Enter) commitIsoText();
    }
  }
  return QDialog::eventFilter(watched, event);
}

void MainWindow::onIsoActivated(int index) {
  const QString text = iso_->itemText(index);
  // Returns the focus to the box, so a later focus-out commits what is typed there.
  iso_->setFocus();
  model_.OnIsoPathChanged(PathOf(text));
  refresh();
}

void MainWindow::onBrowse() {
  const std::optional<std::string> path = model_.browseIso(PathOf(isoText()), parts_.files);
  // The box changes only when a path was chosen, but refresh runs either way.
  if (path) iso_->setEditText(PathText(*path));
  refresh();
}

void MainWindow::onConfigure() {
  const int result = parts_.dialogs.configure();
  // The configuration dialog's result goes to the model, which decides what changes.
  model_.configurationClosed(result);
  refresh();
}

void MainWindow::onHotfixes() {
  parts_.dialogs.chooseHotfixes();
  model_.hotfixesClosed();
  refresh();
}

void MainWindow::onDestinationActivated(int index) {
  model_.chooseDestination(index, parts_.files);
  refresh();
}

void MainWindow::onAbout() {
  AboutModel about(parts_.aboutText, parts_.productVersion);
  AboutDialog dialog(about, parts_.usage, this);
  dialog.exec();
}

void MainWindow::onGo() {
  // The model shows its warning through this callback, a modal WarnDialog whose exec result it
  // receives; a job runs only if the model reports confirmation.
  const bool confirmed = model_.go(PathOf(isoText()), [this](WarnDialogModel& warning) {
    WarnDialog dialog(warning, parts_.usage, this);
    return dialog.exec();
  });
  refresh();
  if (confirmed) runJob();
}

void MainWindow::runJob() {
  // Set before hiding, so busy() is true and bringToFront will not reshow the window while the
  // runner blocks.
  jobRunning_ = true;
  setEnabled(false);
  hide();
  const int result = parts_.runner.run(parts_.state);
  setEnabled(true);
  show();
  jobRunning_ = false;
  // The runner's result is reported to the model after the window is back: 0 for completed or
  // stopped, 1 for failed.
  model_.jobFinished(result);
  refresh();
}

void MainWindow::onDevicesChanged(const std::vector<DriveEvent>& events) {
  // False means nothing shown changed; otherwise an open destination popup is closed before its
  // items are replaced.
  if (!model_.driveEvents(events)) return;
  destination_->hidePopup();
  refresh();
}

bool MainWindow::busy() const {
  // Any modal widget counts: one of this window's dialogs or a message box.
  return jobRunning_ || QApplication::activeModalWidget() != nullptr;
}

bool MainWindow::takeIso(const QString& path) {
  // Refuses while busy, so the caller can report that the path was not taken.
  if (busy()) return false;
  iso_->setEditText(path);
  model_.OnIsoPathChanged(PathOf(path));
  refresh();
  return true;
}

void MainWindow::bringToFront(const QByteArray& activationToken) {
  // Wayland lets a window take the focus only with a token of the start that asked.
  if (!activationToken.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", activationToken);
  // During a job the hidden window stays hidden; only a modal widget may come forward.
  if (!jobRunning_ && (!isVisible() || isMinimized())) showNormal();
  QWidget* front = QApplication::activeModalWidget();
  // With a job running and no modal widget, nothing is raised; with neither, the window itself is
  // raised.
  if (!front) front = jobRunning_ ? nullptr : this;
  if (!front) return;
  front->raise();
  front->activateWindow();
}

void MainWindow::reject() {
  // Exit, Esc and the close box all come here, and the window closes only when the model confirms.
  if (model_.confirmExit()) QDialog::reject();
}

}  // namespace brevane
