/*
 * Shows a running write job: the constructor lays out the source and destination facts, the
 * animation, a four-row steps list whose Progress column is drawn by ProgressCellDelegate, the
 * steps-done and elapsed line, and the overall bar with Stop. The job drives the window through
 * the WriteJobView methods, which write into the item model and the labels. run() enters the modal
 * loop and endWindow() leaves it with the job's result. ended_ keeps that result, so a later run()
 * returns at once and a later Stop does nothing. Esc and the close box go through the same stop
 * question as the Stop button.
 */
#include "ui/progress_window.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "stats/resource_ids.h"
#include "ui/center_window.h"
#include "ui/completion_dialog.h"
#include "ui/completion_sound.h"
#include "ui/dialog_widgets.h"
#include "ui/icons.h"
#include "ui/progress_animation.h"

namespace brevane {

namespace {

constexpr int kRows = 4;  // a job has at most four steps

// Builds a value label that the operator can select with the mouse to copy, named after its
// control id.
QLabel* Value(const std::string& text, int controlId, QWidget* parent) {
  auto* label = new QLabel(Text(text), parent);
  label->setObjectName(ControlSymbol(controlId));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// A cell's tip is its whole text, for when the column cuts it.
QString StepCell(const StepRow& row, int column) {
  // Columns 0 to 3 are number, step, progress and remaining; any higher column falls back to
  // remaining.
  switch (column) {
    case 0: return Text(row.number);
    case 1: return Text(row.step);
    case 2: return Text(row.progress);
    default: return Text(row.remaining);
  }
}

}  // namespace

void ProgressCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  // The model reads a percent from the cell's text; when it finds none, as for a completed or
  // empty cell, the base class paints the cell as plain text.
  const std::optional<int> q = ProgressWindowModel::ProgressBar(index.data(Qt::DisplayRole).toString().toStdString());
  if (!q) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  painter->save();
  const QRect cell = option.rect;
  if (option.state & QStyle::State_Selected) painter->fillRect(cell, option.palette.highlight());
  // Edges as right and bottom exclusive, as the box's arithmetic takes them.
  const int left = cell.left() + 2;
  const int top = cell.top() + 2;
  const int right = cell.left() + cell.width() - 2;
  const int bottom = cell.top() + cell.height() - 1;
  // A cell too small for a frame with at least one pixel inside draws nothing but the selection
  // fill.
  if (right - left >= 2 && bottom - top >= 2) {
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(QRect(left, top, right - left, bottom - top), Qt::black);
    painter->fillRect(QRect(left + 1, top + 1, right - left - 2, bottom - top - 2), Qt::white);
    // The bar scales the inner width plus one by the percent: for a cell at x 0 and 100 wide, left
    // is 2 and right 98, so at 50 percent barRight is 3 + 95 * 50 / 100 = 50 and the grey part is
    // 47 pixels wide; at 0 percent barRight equals left + 1 and nothing is drawn.
    const int barRight = left + 1 + (right - left - 1) * *q / 100;
    if (barRight > left + 1) {
      painter->fillRect(QRect(left + 1, top + 1, barRight - (left + 1), bottom - (top + 1)), QColor(192, 192, 192));
    }
  }
  painter->restore();
}

// Rows keep at least rowHeight_ even when their text needs less, so they fill the height the
// window reserves for them.
QSize ProgressCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QSize text = QStyledItemDelegate::sizeHint(option, index);
  return {text.width(), qMax(text.height(), rowHeight_)};
}

ProgressWindow::ProgressWindow(ProgressWindowModel& model, CompletionModel completion, CompletionSound* sound,
                               QWidget* parent)
    : CenteredDialog(parent, Size::AsGiven), model_(model), completion_(completion), sound_(sound) {
  setObjectName(ControlSymbol(ProgressWindowModel::DialogResource()));
  setWindowTitle(QString::fromUtf8(model.title()));
  setWindowIcon(IconOf(ProgressWindowModel::BigIcon()));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* facts = new QGridLayout;
  facts->setHorizontalSpacing(10);
  facts->setVerticalSpacing(4);
  facts->addWidget(new QLabel(QString::fromUtf8(progress_text::kSourceLabel), this), 0, 0);
  QLabel* isoPath = Value(model.isoPath(), res::IDC_FILE_PATH, this);
  // Letting the label shrink to one pixel is what allows the path to be cut; column 1 takes all
  // the spare width.
  isoPath->setMinimumWidth(1);
  facts->addWidget(isoPath, 0, 1);
  facts->addWidget(new QLabel(QString::fromUtf8(progress_text::kSizeLabel), this), 0, 2);
  facts->addWidget(Value(model.isoSizeText(), res::IDC_PROG_SOURCE_SIZE, this), 0, 3);
  facts->addWidget(new QLabel(QString::fromUtf8(progress_text::kDestinationLabel), this), 1, 0);
  QLabel* target = Value(model.targetRoot(), res::IDC_PROG_DEST_DRIVE, this);
  target->setMinimumWidth(1);
  facts->addWidget(target, 1, 1);
  facts->addWidget(new QLabel(QString::fromUtf8(progress_text::kSizeLabel), this), 1, 2);
  facts->addWidget(Value(model.driveSizeText(), res::IDC_PROG_DEST_SIZE, this), 1, 3);
  facts->setColumnStretch(1, 1);
  // A long path is cut rather than widening the window; its tip shows it whole.
  isoPath->setToolTip(isoPath->text());
  target->setToolTip(target->text());

  animation_ = new ProgressAnimation(this);

  // Each row is a StepRow, and StepCell gives the text of each of its columns.
  items_ = new ListItemModel<StepRow>(StepCell, this);
  std::vector<ItemColumn> headers;
  // Columns(0) supplies only the headers and their alignment here; the widths come later from
  // layoutColumns, once the viewport has a width.
  for (const StepColumn& column : ProgressWindowModel::Columns(0)) {
    headers.push_back({Text(column.header), (column.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter});
  }
  items_->setColumns(std::move(headers));
  steps_ = new QTreeView(this);
  steps_->setObjectName(ControlSymbol(res::IDC_STEPS));
  steps_->setModel(items_);
  steps_->setRootIsDecorated(false);
  steps_->setItemsExpandable(false);
  steps_->setUniformRowHeights(true);
  steps_->setSelectionBehavior(QAbstractItemView::SelectRows);
  steps_->setSelectionMode(QAbstractItemView::SingleSelection);
  steps_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  steps_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Rows with room around the bar, and room for the four rows a job can have
  // without a scroll bar.
  const int rowHeight = steps_->fontMetrics().height() + 6;
  // Only the Progress column gets the bar delegate; its rowHeight also sets each row's minimum
  // height.
  steps_->setItemDelegateForColumn(ProgressWindowModel::kProgressColumn, new ProgressCellDelegate(rowHeight, steps_));
  steps_->header()->setSectionsMovable(false);
  steps_->header()->setStretchLastSection(false);
  steps_->header()->setSectionResizeMode(QHeaderView::Fixed);
  steps_->header()->setMinimumSectionSize(1);
  // The height is fixed at the header, kRows rows, the frame on both sides and two pixels more, so
  // four steps fit with no scroll bar.
  steps_->setFixedHeight(steps_->header()->sizeHint().height() + kRows * rowHeight + 2 * steps_->frameWidth() + 2);
  steps_->setMinimumWidth(355 + 150);

  stepsDone_ = Value(model.initialStepsText(), res::IDC_STEPSDONE, this);
  elapsed_ = Value(progress_text::kInitialElapsed, res::IDC_ELAPSED_TIME, this);
  auto* elapsedLine = new QHBoxLayout;
  elapsedLine->addWidget(stepsDone_, 1);
  elapsedLine->addWidget(new QLabel(QString::fromUtf8(progress_text::kElapsedLabel), this));
  elapsedLine->addWidget(elapsed_);

  overall_ = new QProgressBar(this);
  overall_->setObjectName(ControlSymbol(res::IDC_GENERAL_PROGRESS));
  overall_->setRange(0, ProgressWindowModel::kBarRange);
  overall_->setValue(0);
  overall_->setTextVisible(false);
  stopButton_ = SymbolButton(progress_text::kStop, res::ID_STOP, this);
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(12);
  bottom->addWidget(overall_, 1);
  bottom->addWidget(stopButton_);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(14, 14, 14, 12);
  root->setSpacing(10);
  root->addLayout(facts);
  root->addWidget(animation_, 0, Qt::AlignHCenter);
  root->addWidget(steps_);
  root->addLayout(elapsedLine);
  root->addLayout(bottom);

  connect(stopButton_, &QPushButton::clicked, this, &ProgressWindow::onStop);
  resize(sizeHint());
}

// Appends a row with empty progress and remaining cells and returns its index, which the job
// passes back to setStepRow and markRowCompleted.
int ProgressWindow::addStepRow(int number, const std::string& text) {
  return items_->appendRow({std::to_string(number), text, "", ""});
}

void ProgressWindow::setStepRow(int row, const std::string& progress, const std::string& remaining) {
  // An index outside the rows is ignored; otherwise the row is copied, its two right cells
  // replaced, and written back whole, keeping its number and step.
  if (row < 0 || row >= items_->rowCount()) return;
  StepRow step = items_->rows()[static_cast<std::size_t>(row)];
  step.progress = progress;
  step.remaining = remaining;
  items_->setRow(row, std::move(step));
}

void ProgressWindow::markRowCompleted(int row) {
  // The completed text replaces the bar, and the list is painted at once rather than at the event
  // loop's next pass.
  setStepRow(row, progress_text::kCompleted, "");
  steps_->viewport()->repaint();
}

void ProgressWindow::setStepsText(const std::string& text) {
  stepsDone_->setText(Text(text));
}

void ProgressWindow::setOverallBar(int position) {
  overall_->setValue(position);
}

void ProgressWindow::setElapsedText(const std::string& text) {
  elapsed_->setText(Text(text));
}

void ProgressWindow::bringToForeground() {
  // When minimized, the window is restored first, then raised and given the focus.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void ProgressWindow::playCompletionSound() {
  // Without a sound object, no sound is played.
  if (sound_) sound_->play();
}

void ProgressWindow::showCompletionDialog() {
  // The completion model decides whether there is anything to show; only when it is still open
  // after open() does the dialog run, modally over this window.
  completion_.open();
  if (!completion_.isOpen()) return;
  CompletionDialog dialog(completion_, this);
  dialog.exec();
}

void ProgressWindow::endWindow(int result) {
  // Only the first result counts; any later call does nothing.
  if (ended_) return;
  ended_ = result;
  // A question still open about a job that has ended is moot: its window goes
  // (answering No), and so do the writer's boxes over this window.
  for (QMessageBox* box : findChildren<QMessageBox*>(Qt::FindDirectChildrenOnly)) box->reject();
  // Only inside run()'s exec is there a loop to end; before that, run() returns the stored result
  // at once.
  if (running_) done(result);
}

void ProgressWindow::repaint() {
  QWidget::repaint();
}

int ProgressWindow::run() {
  if (ended_) return *ended_;
  running_ = true;
  const int result = exec();
  running_ = false;
  // A result from endWindow wins over whatever exec returned.
  return ended_ ? *ended_ : result;
}

void ProgressWindow::reject() {
  // Esc and the close box never close the dialog themselves; it closes only through endWindow.
  onStop();
}

void ProgressWindow::onStop() {
  // One question at a time; the job goes on while it is open.
  if (asking_ || ended_) return;
  asking_ = true;
  // pressStop returns whether the operator answered Yes; ended_ is checked again because the job
  // can end while pressStop runs.
  const bool confirmed = model_.pressStop();
  asking_ = false;
  if (confirmed && !ended_ && stop_) stop_();
}

void ProgressWindow::showEvent(QShowEvent* event) {
  CenteredDialog::showEvent(event);
  // Column widths depend on the viewport width, which is known only once the window is shown, so
  // they are laid out again on each resize.
  layoutColumns();
}

void ProgressWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  layoutColumns();
}

void ProgressWindow::layoutColumns() {
  // The model splits the viewport width among the columns, and each width is applied in column
  // order.
  const std::vector<StepColumn> columns = ProgressWindowModel::Columns(steps_->viewport()->width());
  for (std::size_t c = 0; c < columns.size(); ++c) steps_->setColumnWidth(static_cast<int>(c), columns[c].width);
}

}  // namespace brevane
