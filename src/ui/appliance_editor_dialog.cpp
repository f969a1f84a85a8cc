/*
 * Shows an ApplianceEditorModel as a Qt dialog: one widget per present control, arranged by the
 * model's level, with each widget's signals fed into model calls. Every user action reaches the
 * model first and is followed by refresh, which copies each control's state (text, items, checks,
 * enablement, visibility) back onto its widget with signals blocked. Widgets live in widgets_,
 * indexed by EditorControl value, and absent controls stay null. The constructor keeps an order:
 * widgets before layout, then bind and refresh, and fixGeometry last so that its sizes come from
 * filled drop-downs and the first state.
 */
#include "ui/appliance_editor_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>
#include <tuple>
#include <vector>

#include "app/file_chooser.h"
#include "stats/resource_ids.h"
#include "stats/resource_symbols.h"
#include "ui/center_window.h"
#include "ui/dialog_widgets.h"
#include "ui/icons.h"
#include "ui/usage_event_filter.h"

namespace brevane {

namespace text = appliance_editor_text;
using C = EditorControl;
using K = EditorControlKind;

namespace {

constexpr int kIconSize = 16;
constexpr int kStepIconSize = 24;

// The information icons; every other icon shows an error.
bool IsInformationIcon(EditorControl c) {
  return c == C::MacInfo || c == C::TakInfo || c == C::AdminPasswordInfo || c == C::Grub2DuplicateInfo ||
         c == C::AdditionalConfigInfo;
}

// Texts too long for one line of the window.
bool Wraps(EditorControl c) {
  return c == C::MgmtTxt || c == C::ManualTxt || c == C::KbLink || c == C::AdminPasswordKb || c == C::TakKb;
}

// Edit boxes hold the model's 8-bit text; the file drop-downs hold paths.
QString BoxText(EditorControl c, const std::string& value) {
  // Edit drop-downs go through PathText; every other box through Text.
  return EditorControlKindOf(c) == K::EditCombo ? PathText(value) : Text(value);
}

QLabel* StaticLabel(const char* text, QWidget* parent) {
  return new QLabel(QString::fromUtf8(text), parent);
}

}  // namespace

ApplianceEditorDialog::ApplianceEditorDialog(ApplianceEditorModel& model, FileChooser& files, UsageEventFilter* usage,
                                             QWidget* parent)
    : CenteredDialog(parent), model_(model), files_(files) {
  // The object name is the resource symbol of the dialog for the model's level.
  setObjectName(QString::fromStdString(ResourceSymbolName(ApplianceEditorModel::DialogResource(model.level()))));
  setWindowTitle(QString::fromUtf8(text::kCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  makeWidgets();
  body_ = new QWidget(this);
  auto* grid = new QGridLayout(body_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  // Levels of 2 and above get the full form; lower levels the short address form.
  if (model_.level() >= 2) {
    layOutLevel2(grid);
  } else {
    layOutLevel1(grid);
  }

  const auto [buttons, ok, cancel] = MakeClosingButtons(text::kOk, text::kCancel, this);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(14, 14, 14, 12);
  root->setSpacing(12);
  root->addWidget(body_);
  root->addWidget(Separator(this));
  root->addLayout(buttons);
  // The window takes its layout's size hint and cannot be resized, so its height follows the rows
  // shown.
  root->setSizeConstraint(QLayout::SetFixedSize);

  // The usage hook sees every click before the window acts on it.
  if (usage) usage->watch(this);
  bind();
  connect(ok, &QPushButton::clicked, this, &ApplianceEditorDialog::onOk);
  connect(cancel, &QPushButton::clicked, this, &ApplianceEditorDialog::reject);

  refresh();
  fixGeometry(grid);
  // Focus goes to the model's initial control only when it has a widget.
  if (QWidget* first = widget(model_.initialFocus())) first->setFocus();
}

// The window keeps its width whatever the choices show: each column is as wide as
// its widest member, shown or not, with the drop-downs filled. Its height follows
// what is shown; a wrapped text takes the height of its lines at that width.
void ApplianceEditorDialog::fixGeometry(QGridLayout* grid) {
  std::vector<int> widths(static_cast<std::size_t>(grid->columnCount()), 0);
  for (int i = 0; i < grid->count(); ++i) {
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
    QWidget* w = grid->itemAt(i)->widget();
    // Only widgets in a single column count; spanning widgets and nested layouts, which itemAt
    // gives without a widget, are skipped.
    if (!w || columnSpan != 1) continue;
    int& width = widths[static_cast<std::size_t>(column)];
    width = qMax(width, w->sizeHint().width());
  }
  for (std::size_t column = 0; column < widths.size(); ++column) {
    const int c = static_cast<int>(column);
    // A larger minimum set by the layout, such as 40 characters for the level-2 field column, is
    // kept.
    grid->setColumnMinimumWidth(c, qMax(grid->columnMinimumWidth(c), widths[column]));
  }
  const int width = grid->sizeHint().width();
  for (std::size_t i = 0; i < kEditorControlCount; ++i) {
    if (widgets_[i] && Wraps(static_cast<EditorControl>(i))) {
      // Wrapped texts ignore their width hint, so their height is fixed from their lines at the
      // grid's whole width.
      widgets_[i]->setFixedHeight(widgets_[i]->heightForWidth(width));
    }
  }
}

void ApplianceEditorDialog::makeWidgets() {
  for (std::size_t i = 0; i < kEditorControlCount; ++i) {
    const auto c = static_cast<EditorControl>(i);
    const EditorControlState& s = model_.control(c);
    // An absent control gets no widget; its slot in widgets_ stays null.
    if (!s.present) continue;
    QWidget* w = nullptr;
    switch (EditorControlKindOf(c)) {
      case K::Edit:
      case K::IpAddress: w = new QLineEdit(this); break;
      case K::DropDown: w = new QComboBox(this); break;
      case K::EditCombo: {
        auto* combo = new QComboBox(this);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        // Typed text is neither added as an item nor completed; the box keeps a minimum of 24
        // characters.
        combo->setCompleter(nullptr);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(24);
        w = combo;
        break;
      }
      case K::CheckBox: w = new QCheckBox(Text(s.text), this); break;
      case K::Radio: w = new QRadioButton(Text(s.text), this); break;
      case K::Button: {
        auto* button = new QPushButton(Text(s.text), this);
        // Keeps a browse button from becoming the default button that Enter presses.
        button->setAutoDefault(false);
        w = button;
        break;
      }
      case K::Label: {
        auto* label = new QLabel(Text(s.text), this);
        label->setWordWrap(Wraps(c));
        w = label;
        break;
      }
      case K::Link: {
        QLabel* link = LinkLabel(s.text, {}, this);
        link->setWordWrap(Wraps(c));
        w = link;
        break;
      }
      case K::Icon: {
        auto* icon = new QLabel(this);
        // Error image unless the control is one of the five information icons.
        const int image = IsInformationIcon(c) ? res::IDI_INFO : res::IDI_ERROR_I;
        icon->setPixmap(IconPixmap(image, kIconSize, devicePixelRatioF()));
        icon->setFixedSize(kIconSize, kIconSize);
        w = icon;
        break;
      }
    }
    // Each widget is named after its control symbol.
    w->setObjectName(QString::fromStdString(EditorControlSymbol(c)));
    // A wrapped text takes the width the other rows give the window.
    if (Wraps(c)) w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    widgets_[i] = w;
  }
}

void ApplianceEditorDialog::layOutLevel1(QGridLayout* grid) {
  auto step = [this](int image) {
    auto* icon = new QLabel(body_);
    icon->setPixmap(IconPixmap(image, kStepIconSize, devicePixelRatioF()));
    icon->setFixedSize(kStepIconSize, kStepIconSize);
    return icon;
  };
  auto put = [grid, this](EditorControl c, int row, int column) { grid->addWidget(widget(c), row, column); };
  // Level-1 columns: step icon, label, field (stretching, at least 24 characters), information
  // icon, error icon.
  grid->setColumnMinimumWidth(2, fontMetrics().averageCharWidth() * 24);
  grid->setColumnStretch(2, 1);
  for (int column : {3, 4}) grid->setColumnMinimumWidth(column, kIconSize);

  grid->addWidget(step(res::IDI_NUM_1_WHITE_BG), 0, 0);
  grid->addWidget(StaticLabel(text::kMacLabelLevel1, body_), 0, 1);
  put(C::AppEditMac, 0, 2);
  put(C::MacInfo, 0, 3);
  put(C::AppCfgErr, 0, 4);
  // Row 1 stays empty as an 8-pixel gap between the two steps.
  grid->setRowMinimumHeight(1, 8);
  auto* heading = StaticLabel(text::kBasicConfigurationLevel1, body_);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  grid->addWidget(step(res::IDI_NUM_2_WHITE_BG), 2, 0);
  // The heading spans columns 1 to 4.
  grid->addWidget(heading, 2, 1, 1, 4);
  int row = 3;
  // The three address rows start at row 3 with their error icons in column 4; column 3 stays empty
  // on them.
  for (auto [label, box, icon] : {std::tuple{C::LabelAddress, C::AppIpaddress, C::AppCfgErrIp},
                                  std::tuple{C::LabelSubnet, C::AppSubnetMask, C::AppCfgErrSubnet},
                                  std::tuple{C::LabelGateway, C::AppDefaultGw, C::AppCfgErrGw}}) {
    put(label, row, 1);
    put(box, row, 2);
    put(icon, row, 4);
    ++row;
  }
}

void ApplianceEditorDialog::layOutLevel2(QGridLayout* grid) {
  // Columns: label, field, information icon, error icon, second information icon.
  // The icon columns keep their width while the icons hide, so that the fields do
  // not move.
  grid->setColumnMinimumWidth(1, fontMetrics().averageCharWidth() * 40);
  grid->setColumnStretch(1, 1);
  for (int column : {2, 3, 4}) grid->setColumnMinimumWidth(column, kIconSize);
  constexpr int kColumns = 5;
  int row = 0;
  auto put = [grid, this](EditorControl c, int r, int column, int span = 1) {
    grid->addWidget(widget(c), r, column, 1, span);
  };
  auto line = [&](std::initializer_list<EditorControl> controls) {
    auto* box = new QHBoxLayout;
    box->setSpacing(12);
    for (EditorControl c : controls) box->addWidget(widget(c));
    box->addStretch(1);
    // From the field column across the remaining four columns.
    grid->addLayout(box, row++, 1, 1, kColumns - 1);
  };
  // A labelled field and its icons.
  auto field = [&](QWidget* label, EditorControl box, std::initializer_list<std::pair<EditorControl, int>> icons) {
    grid->addWidget(label, row, 0);
    put(box, row, 1);
    for (auto [icon, column] : icons) put(icon, row, column);
    ++row;
  };
  // A file drop-down across the label and field columns, "Browse..." at its end.
  auto file = [&](EditorControl combo, EditorControl browse,
                  std::initializer_list<std::pair<EditorControl, int>> icons) {
    auto* box = new QHBoxLayout;
    box->setSpacing(8);
    box->addWidget(widget(combo), 1);
    box->addWidget(widget(browse));
    // The drop-down and its button share the label and field columns.
    grid->addLayout(box, row, 0, 1, 2);
    for (auto [icon, column] : icons) put(icon, row, column);
    ++row;
  };
  // Spans all five columns.
  auto across = [&](EditorControl c) { put(c, row++, 0, kColumns); };
  auto separator = [&] { grid->addWidget(Separator(body_), row++, 0, 1, kColumns); };

  field(StaticLabel(text::kMacLabel, body_), C::AppEditMac, {{C::MacInfo, 2}, {C::AppCfgErr, 3}});
  field(StaticLabel(text::kConfigurationTypeLabel, body_), C::ConfigurationType, {});
  field(widget(C::ProductTxt), C::ProductType, {});
  line({C::PrimaryMgmtRadio, C::SecondaryMgmtRadio});
  line({C::Cluster});
  line({C::UploadDataCheck, C::ExplainUploadData});
  separator();

  // What the choice asks for: the administrator, the manual note, the TAK or the
  // first-time file.
  across(C::MgmtTxt);
  field(widget(C::LabelAdminName), C::AppAdminName, {{C::AppAdminNameErr, 3}});
  across(C::OwnAdminPassword);
  across(C::AdminPasswordKb);
  field(widget(C::LabelAdminPassword), C::AppAdminPassword,
        {{C::AdminPasswordInfo, 2}, {C::AppAdminPasswordErr, 3}, {C::Grub2DuplicateInfo, 4}});
  field(widget(C::LabelConfirmAdminPassword), C::AppConfirmAdminPassword, {{C::AppConfirmAdminPasswordErr, 3}});
  across(C::ManualTxt);
  across(C::OwnTak);
  across(C::TakKb);
  field(widget(C::LabelTak), C::AppTak, {{C::TakInfo, 2}, {C::AppCfgErrTak, 3}});
  field(widget(C::LabelConfirmTak), C::AppConfirmTak, {{C::AppCfgErrConfirmTak, 3}});
  file(C::ConfigSystemCombo, C::ConfigSystemBrowse, {{C::ErrConfigSystem, 3}});
  across(C::KbLink);
  separator();

  field(StaticLabel(text::kHostnameLabel, body_), C::AppHostname, {{C::AppHostnameErr, 3}});
  field(widget(C::LabelAddress), C::AppIpaddress, {{C::AppCfgErrIp, 3}});
  field(widget(C::LabelSubnet), C::AppSubnetMask, {{C::AppCfgErrSubnet, 3}});
  field(widget(C::LabelGateway), C::AppDefaultGw, {{C::AppCfgErrGw, 3}});
  field(widget(C::LabelPassword), C::AppPassword, {{C::AppCfgErrPassword, 3}});
  field(widget(C::LabelConfirm), C::AppConfirm, {{C::AppCfgErrConfirm, 3}});
  across(C::PostscriptCheck);
  file(C::SpecificCombo, C::SpecificBrowse, {{C::AdditionalConfigInfo, 2}, {C::ErrSpecificScript, 3}});
}

void ApplianceEditorDialog::bind() {
  for (std::size_t i = 0; i < kEditorControlCount; ++i) {
    const auto c = static_cast<EditorControl>(i);
    QWidget* w = widgets_[i];
    if (!w) continue;
    switch (EditorControlKindOf(c)) {
      case K::Edit:
      case K::IpAddress: {
        // The kind decides the widget class makeWidgets created, so the cast matches it.
        auto* edit = static_cast<QLineEdit*>(w);
        // The focus runs the rules; typed and pasted text meets the ASCII filter first.
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [this, c](const QString& value) { onTextEdited(c, value); });
        break;
      }
      case K::DropDown:
      case K::EditCombo: {
        auto* combo = static_cast<QComboBox*>(w);
        // activated fires only on a user's choice, not when refresh sets the index.
        connect(combo, &QComboBox::activated, this, [this, c](int index) {
          model_.selectItem(c, index);
          refresh();
        });
        if (QLineEdit* edit = combo->lineEdit()) {
          connect(edit, &QLineEdit::textEdited, this, [this, c](const QString& value) { onTextEdited(c, value); });
        }
        break;
      }
      case K::CheckBox:
      case K::Radio:
        // clicked carries the new check state; exclusivity between radios is settled in refresh.
        connect(static_cast<QAbstractButton*>(w), &QAbstractButton::clicked, this, [this, c](bool checked) {
          model_.setChecked(c, checked);
          refresh();
        });
        break;
      case K::Button:
        connect(static_cast<QPushButton*>(w), &QPushButton::clicked, this, [this, c] { onBrowse(c); });
        break;
      case K::Link: connect(static_cast<QLabel*>(w), &QLabel::linkActivated, this, [this, c] { onLink(c); }); break;
      case K::Label:
      case K::Icon: break;
    }
  }
}

void ApplianceEditorDialog::refreshControl(EditorControl c) {
  QWidget* w = widget(c);
  if (!w) return;
  const EditorControlState& s = model_.control(c);
  switch (EditorControlKindOf(c)) {
    case K::Edit:
    case K::IpAddress: {
      auto* edit = static_cast<QLineEdit*>(w);
      const QSignalBlocker block(edit);
      // A zero limit from the model means none, given here as 32767 characters.
      edit->setMaxLength(s.maxLength > 0 ? static_cast<int>(s.maxLength) : 32767);
      edit->setEchoMode(s.masked ? QLineEdit::Password : QLineEdit::Normal);
      edit->setPlaceholderText(Text(s.cueBanner));
      const QString value = Text(s.text);
      if (edit->text() != value) {
        // The text is replaced only when it differs, and the cursor is clamped: at 10 in a text
        // the model cut to 8 it lands on 8.
        const int cursor = edit->cursorPosition();
        edit->setText(value);
        edit->setCursorPosition(qMin(cursor, static_cast<int>(value.size())));
      }
      break;
    }
    case K::DropDown:
    case K::EditCombo: {
      auto* combo = static_cast<QComboBox*>(w);
      const QSignalBlocker block(combo);
      QStringList items;
      for (const std::string& item : s.items) items.append(BoxText(c, item));
      QStringList current;
      for (int i = 0; i < combo->count(); ++i) current.append(combo->itemText(i));
      // Items are rebuilt only when the list differs, so the current entry survives an unchanged
      // list.
      if (items != current) {
        combo->clear();
        combo->addItems(items);
      }
      if (combo->currentIndex() != s.selection) combo->setCurrentIndex(s.selection);
      if (combo->isEditable()) {
        if (QLineEdit* edit = combo->lineEdit())
          edit->setMaxLength(s.maxLength > 0 ? static_cast<int>(s.maxLength) : 32767);
        const QString value = BoxText(c, s.text);
        // Set after the index, since choosing an index of an editable box replaces its edit text.
        if (combo->currentText() != value) combo->setEditText(value);
      }
      break;
    }
    case K::CheckBox:
    case K::Radio: {
      auto* button = static_cast<QAbstractButton*>(w);
      const QSignalBlocker block(button);
      // A radio button of a group can only be switched off by checking its partner.
      button->setAutoExclusive(false);
      button->setChecked(s.checked);
      // Check boxes end non-exclusive; radios regain their group's exclusivity once the model's
      // state is set.
      button->setAutoExclusive(EditorControlKindOf(c) == K::Radio);
      break;
    }
    case K::Icon: w->setToolTip(Text(s.tooltip)); break;
    case K::Label:
    case K::Button:
    case K::Link: break;
  }
  w->setEnabled(s.enabled);
  // Shown only when the control is both present and visible.
  w->setVisible(s.present && s.visible);
}

void ApplianceEditorDialog::refresh() {
  // Refreshing can move focus; the guard makes a nested refresh return at once, and eventFilter
  // ignores focus changes while it is set.
  if (refreshing_) return;
  refreshing_ = true;
  for (std::size_t i = 0; i < kEditorControlCount; ++i) refreshControl(static_cast<EditorControl>(i));
  refreshing_ = false;
}

std::optional<EditorControl> ApplianceEditorDialog::controlOf(const QObject* object) const {
  for (std::size_t i = 0; i < kEditorControlCount; ++i) {
    // Any object that is not a control widget, such as the dialog itself, gives nullopt.
    if (widgets_[i] == object) return static_cast<EditorControl>(i);
  }
  return std::nullopt;
}

bool ApplianceEditorDialog::eventFilter(QObject* watched, QEvent* event) {
  const std::optional<EditorControl> box = controlOf(watched);
  if (!box) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress: {
      // A typed character or a pasted text is refused before it reaches the box.
      auto* key = static_cast<QKeyEvent*>(event);
      // The paste shortcut is judged by the clipboard text; keys without text, like arrows and
      // backspace, always pass.
      const QString typed = key->matches(QKeySequence::Paste) ? QApplication::clipboard()->text() : key->text();
      if (!typed.isEmpty() && !model_.acceptTyped(*box, typed.toStdString())) {
        refresh();
        // Returning true swallows the key; refresh shows the model's text again.
        return true;
      }
      break;
    }
    case QEvent::FocusIn:
      // Focus changes caused by refresh itself do not run the rules.
      if (refreshing_) break;
      model_.focusGained(*box);
      refresh();
      break;
    case QEvent::FocusOut:
      // The box's own context menu takes the focus for a moment only.
      if (refreshing_ || static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) break;
      model_.focusLost(*box);
      refresh();
      break;
    default: break;
  }
  return QDialog::eventFilter(watched, event);
}

void ApplianceEditorDialog::onTextEdited(EditorControl box, const QString& value) {
  // Edit drop-downs give their path through PathOf; other boxes give their UTF-8 text.
  const std::string bytes = EditorControlKindOf(box) == K::EditCombo ? PathOf(value) : value.toStdString();
  // A refused text (pasted through the menu, dropped) goes back to what the model
  // holds; an accepted one comes back cut or in capitals as the box takes it.
  model_.setText(box, bytes);
  refresh();
}

void ApplianceEditorDialog::onBrowse(EditorControl button) {
  const FileDialogRequest asked = model_.browseRequest(button);
  FileRequest request;
  request.filters = {{asked.filterName, asked.filterPattern}};
  request.fileMustExist = true;
  request.pathMustExist = true;
  request.folder = asked.startDirectory;
  // A cancelled chooser reaches the model as an empty path.
  const std::optional<std::string> path = files_.open(request);
  model_.fileChosen(button, path.value_or(std::string()));
  refresh();
}

void ApplianceEditorDialog::onLink(EditorControl link) {
  const std::string url = model_.clickLink(link);
  // An empty address opens nothing.
  if (!url.empty()) QDesktopServices::openUrl(QUrl(Text(url)));
  refresh();
}

void ApplianceEditorDialog::onOk() {
  // A refused OK keeps the window open and shows the model's error states.
  if (model_.pressOk()) {
    accept();
  } else {
    refresh();
  }
}

// Escape and the window's x also come here, so the model hears every cancel.
void ApplianceEditorDialog::reject() {
  model_.pressCancel();
  QDialog::reject();
}

}  // namespace brevane
