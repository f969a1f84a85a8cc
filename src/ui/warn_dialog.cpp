/*
 * Builds the erase warning as a view of WarnDialogModel. Each operator action is handed to the
 * model, and refresh() then copies the model's state back into every control. Yes closes the
 * dialog only when the model allows it, with the model's result as the exit code. Controls carry
 * their resource symbols as object names, so the usage filter can name them. In the diagnostics
 * variant the radio buttons, combo box and check box are never made, and the code below tests
 * confirmRadio_ to tell the two variants apart.
 */
#include "ui/warn_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/warn_dialog_model.h"
#include "stats/resource_ids.h"
#include "stats/resource_symbols.h"
#include "ui/center_window.h"
#include "ui/dialog_widgets.h"
#include "ui/icons.h"
#include "ui/usage_event_filter.h"

namespace brevane {

namespace {

QLabel* WrappedLabel(const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

WarnDialog::WarnDialog(WarnDialogModel& model, UsageEventFilter* usage, QWidget* parent)
    : CenteredDialog(parent), model_(model) {
  // The dialog is named by its resource symbol, as its controls are.
  setObjectName(QString::fromStdString(ResourceSymbolName(model.dialogResource())));
  setWindowTitle(QString::fromUtf8(warn_text::kTitle));
  // Removes the title bar's help button.
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* icon = new QLabel(this);
  icon->setObjectName(ControlSymbol(res::IDI_warn));
  icon->setPixmap(IconPixmap(res::IDI_warn, 32, devicePixelRatioF()));
  icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  // The texts' column is wide enough for the erase notice to wrap once and the
  // question to stay on one line, whichever variant this is.
  auto* column = new QWidget(this);
  // The column is at least 62 average characters wide.
  column->setMinimumWidth(fontMetrics().averageCharWidth() * 62);
  auto* body = new QVBoxLayout(column);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(8);
  if (!model.diagnostics()) {
    body->addWidget(new QLabel(QString::fromUtf8(warn_text::kHeading), this));
    auto* options = new QVBoxLayout;
    options->setContentsMargins(12, 0, 0, 0);
    options->setSpacing(4);
    confirmRadio_ = new QRadioButton(QString::fromUtf8(warn_text::kConfirmRadio), this);
    confirmRadio_->setObjectName(ControlSymbol(res::IDC_CONFIRM_BEFORE_INSTALL_RADIO));
    installRadio_ = new QRadioButton(QString::fromUtf8(warn_text::kInstallRadio), this);
    installRadio_->setObjectName(ControlSymbol(res::IDC_INSTALL_ON_BOOT_RADIO));
    bootOptions_ = new QComboBox(this);
    bootOptions_->setObjectName(ControlSymbol(res::IDC_DEFAULT_BOOT_LISTBOX));
    // The entries are added in the model's order, so the index that activated() passes matches the
    // index selectOption expects.
    for (const std::string& label : model.comboLabels()) bootOptions_->addItem(QString::fromStdString(label));
    bootOptions_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    keelCheckBox_ = new QCheckBox(QString::fromUtf8(warn_text::kKeelCheckBox), this);
    keelCheckBox_->setObjectName(ControlSymbol(res::IDC_KEEL_1_WARNING));
    options->addWidget(confirmRadio_);
    options->addWidget(installRadio_);
    auto* choice = new QHBoxLayout;
    choice->setContentsMargins(22, 0, 0, 0);
    choice->addWidget(bootOptions_);
    choice->addWidget(keelCheckBox_);
    choice->addStretch(1);
    options->addLayout(choice);
    body->addLayout(options);
    body->addSpacing(6);
  }
  body->addWidget(WrappedLabel(model.eraseNotice(), this));
  body->addWidget(WrappedLabel(warn_text::kQuestion, this));
  body->addSpacing(4);
  auto* prompt = new QLabel(QString::fromUtf8(warn_text::kPrompt), this);
  confirm_ = new QLineEdit(this);
  confirm_->setObjectName(ControlSymbol(res::IDC_CONFIRM));
  prompt->setBuddy(confirm_);
  body->addWidget(prompt);
  body->addWidget(confirm_);

  const ClosingButtons closing = MakeClosingButtons(warn_text::kYes, warn_text::kNo, this);
  QHBoxLayout* buttons = closing.row;
  yes_ = closing.accept;
  no_ = closing.reject;

  auto* top = new QHBoxLayout;
  top->setSpacing(14);
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addWidget(column, 1);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(16, 16, 16, 12);
  root->setSpacing(14);
  root->addLayout(top);
  root->addLayout(buttons);
  // SetFixedSize makes the dialog take its layout's size and not be resized, so showing or hiding
  // the check box in refresh() resizes the dialog.
  root->setSizeConstraint(QLayout::SetFixedSize);

  // The usage hook sees every click before the window acts on it.
  if (usage) usage->watch(this);

  if (confirmRadio_) {
    // clicked and activated fire only on the operator's action, not on the setChecked or
    // setCurrentIndex calls in refresh(), so refreshing never feeds back into the model.
    connect(confirmRadio_, &QRadioButton::clicked, this, [this] {
      model_.clickConfirmBeforeInstall();
      refresh();
    });
    connect(installRadio_, &QRadioButton::clicked, this, [this] {
      model_.clickInstallOnBoot();
      refresh();
    });
    connect(bootOptions_, &QComboBox::activated, this, [this](int index) {
      model_.selectOption(index);
      refresh();
    });
    connect(keelCheckBox_, &QCheckBox::clicked, this, [this] {
      model_.clickCheckBox();
      refresh();
    });
  }
  // Every edit of the confirmation text goes to the model, and refresh() then lets Yes follow the
  // model's yesEnabled().
  connect(confirm_, &QLineEdit::textChanged, this, [this](const QString& text) {
    model_.setConfirmText(text.toStdString());
    refresh();
  });
  connect(yes_, &QPushButton::clicked, this, &WarnDialog::onYes);
  connect(no_, &QPushButton::clicked, this, &WarnDialog::reject);
  // The first refresh puts the model's starting state into the controls before the dialog is
  // shown.
  refresh();
  confirm_->setFocus();
}

void WarnDialog::refresh() {
  if (confirmRadio_) {
    // The blockers keep the setters below from emitting signals while the controls are brought
    // into line with the model; they are released when refresh() returns.
    const QSignalBlocker blockConfirm(confirmRadio_);
    const QSignalBlocker blockInstall(installRadio_);
    const QSignalBlocker blockCombo(bootOptions_);
    const QSignalBlocker blockCheck(keelCheckBox_);
    confirmRadio_->setChecked(model_.confirmRadioChecked());
    installRadio_->setChecked(model_.installRadioChecked());
    bootOptions_->setEnabled(model_.comboEnabled());
    bootOptions_->setCurrentIndex(model_.comboSelection());
    keelCheckBox_->setVisible(model_.checkBoxVisible());
    keelCheckBox_->setEnabled(model_.checkBoxEnabled());
    keelCheckBox_->setChecked(model_.checkBoxChecked());
  }
  // Yes is updated in both variants; only it depends on the typed confirmation.
  yes_->setEnabled(model_.yesEnabled());
}

void WarnDialog::onYes() {
  // When pressYes refuses, the dialog stays open; otherwise done() ends it with the model's result
  // code.
  if (model_.pressYes()) done(model_.result());
}

void WarnDialog::reject() {
  // The model hears of the refusal before QDialog::reject closes the dialog as rejected.
  model_.pressNo();
  QDialog::reject();
}

}  // namespace brevane
