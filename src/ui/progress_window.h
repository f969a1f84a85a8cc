#pragma once

#include <QDialog>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <string>

#include "app/completion_model.h"
#include "app/progress_window_model.h"
#include "ui/list_item_model.h"
#include "writer/write_job_view.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeView;

#include "ui/center_window.h"

namespace brevane {

class CompletionSound;
class ProgressAnimation;

// The Progress column of the steps list: a running step's cell is a bar over its
// percent, drawn in a white box with a black frame; a completed step's cell is its
// text. The box is the cell inset by 2 pixels left, top and right and 1 at the
// bottom; the grey bar starts inside the frame and covers the box's width less one
// pixel times the percent, down to the box's bottom edge.
// Its rows are rowHeight high, with room around the bar.
class ProgressCellDelegate final : public QStyledItemDelegate {
 public:
  ProgressCellDelegate(int rowHeight, QObject* parent) : QStyledItemDelegate(parent), rowHeight_(rowHeight) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int rowHeight_;
};

// The progress window IDD_PROGRESS: the write job's view. The job (the writer
// process, through RemoteWriteJob) fills it through WriteJobView; the operator's
// Stop goes to the stop handler once the model's question was answered Yes.
class ProgressWindow final : public CenteredDialog, public WriteJobView {
  Q_OBJECT
 public:
  // Not one of the windows whose usage is recorded: what the operator does here
  // would reach only the next stick's statistics.
  ProgressWindow(ProgressWindowModel& model, CompletionModel completion, CompletionSound* sound,
                 QWidget* parent = nullptr);

  // Called when the operator confirmed stopping; the window stays until the job ends.
  void setStopHandler(std::function<void()> stop) { stop_ = std::move(stop); }
  // The job has ended and the window with it (endWindow was called).
  bool ended() const { return ended_.has_value(); }

  // WriteJobView
  int addStepRow(int number, const std::string& text) override;
  void setStepRow(int row, const std::string& progress, const std::string& remaining) override;
  void markRowCompleted(int row) override;
  void setStepsText(const std::string& text) override;
  void setOverallBar(int position) override;
  void setElapsedText(const std::string& text) override;
  void stopTimer() override {}  // the writer's timer, not ours
  void bringToForeground() override;
  void playCompletionSound() override;
  void showCompletionDialog() override;
  void endWindow(int result) override;
  void repaint() override;

  // Runs the window until the job ends; at once when it already has.
  int run();

 protected:
  void reject() override;  // Esc and the close box ask the stop question, as "&Stop" does
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onStop();
  void layoutColumns();

  ProgressWindowModel& model_;
  CompletionModel completion_;
  CompletionSound* sound_;
  std::function<void()> stop_;
  QTreeView* steps_ = nullptr;
  ListItemModel<StepRow>* items_ = nullptr;
  QLabel* stepsDone_ = nullptr;
  QLabel* elapsed_ = nullptr;
  QProgressBar* overall_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  ProgressAnimation* animation_ = nullptr;
  std::optional<int> ended_;
  bool running_ = false;
  bool asking_ = false;
};

}  // namespace brevane
