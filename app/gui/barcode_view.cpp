#include "barcode_view.h"

#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstddef>

namespace vk::gui {
namespace {

using console::TFM_BarCode;

// The key code the presenter takes: 13 for Enter, else the key's own code
// (letters and digits come as their upper-case character).
int KeyCode(const QKeyEvent& event) {
  if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) return TFM_BarCode::kEnterKey;
  return event.key();
}

// Shows the presenter's state and forwards every event to it; after each
// event the view is refreshed and closes once the presenter is no longer open.
class BarCodeDialog final : public QDialog {
 public:
  BarCodeDialog(TFM_BarCode& presenter, QWidget* parent)
      : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
        presenter_(presenter) {
    setObjectName(QStringLiteral("TFM_BarCode"));
    setWindowTitle(QStringLiteral("Barcode Serial Number"));
    const console::DialogRect& bounds = presenter.Bounds();
    setFixedSize(bounds.width, bounds.height);
    move(bounds.left, bounds.top);

    auto* snLabel = new QLabel(QStringLiteral("SN :"), this);
    snLabel->setObjectName(QStringLiteral("Label_SN"));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("EDT_BarcodeInput"));
    // Longer than a serial: an over-long label reaches the presenter, which
    // refuses it, instead of being cut here without a word.
    edit_->setMaxLength(static_cast<int>(console::BarCodeEdit::kHeldLength));
    edit_->installEventFilter(this);
    inputLen_ = new QLabel(this);
    inputLen_->setObjectName(QStringLiteral("LB_BarcodeInputLen"));
    inputLen_->setMinimumWidth(24);
    snLabel->setBuddy(edit_);

    options_ = new QComboBox(this);
    options_->setObjectName(QStringLiteral("CMB_ChangeOption"));

    list_ = new QTableWidget(console::kRows, static_cast<int>(console::kBarCodeColumns.size()), this);
    list_->setObjectName(QStringLiteral("LV_Barcode"));
    for (std::size_t column = 0; column < console::kBarCodeColumns.size(); ++column) {
      list_->setHorizontalHeaderItem(static_cast<int>(column),
                                     new QTableWidgetItem(QString::fromLatin1(console::kBarCodeColumns[column].caption)));
      list_->setColumnWidth(static_cast<int>(column), console::kBarCodeColumns[column].width);
      for (int row = 0; row < console::kRows; ++row) list_->setItem(row, static_cast<int>(column), new QTableWidgetItem);
    }
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list_->verticalHeader()->setVisible(false);
    list_->verticalHeader()->setDefaultSectionSize(18);
    list_->setShowGrid(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFocusPolicy(Qt::NoFocus);

    auto* reset = new QPushButton(QStringLiteral("Reset"), this);
    reset->setObjectName(QStringLiteral("BTN_Reset"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BTN_OK"));
    // A scanner's Enter belongs to the edit, never to a default button.
    for (QPushButton* button : {reset, ok}) {
      button->setAutoDefault(false);
      button->setDefault(false);
      button->setFixedSize(80, 29);
    }

    auto* input = new QHBoxLayout;
    input->addWidget(snLabel);
    input->addWidget(edit_, 1);
    input->addWidget(inputLen_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(reset);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(input);
    layout->addWidget(options_);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
      presenter_.SetBarcodeInput(text.toStdString());
      Refresh();
    });
    connect(options_, &QComboBox::activated, this, [this](int index) {
      presenter_.SelectChangeOption(index);
      Refresh();
    });
    connect(reset, &QPushButton::clicked, this, [this] {
      presenter_.BTN_ResetClick();
      Refresh();
      TakeFocus();  // the reset shows the form again
    });
    connect(ok, &QPushButton::clicked, this, [this] {
      presenter_.BTN_OKClick();
      Refresh();
    });
    Refresh();
  }

  void Refresh() {
    const QString text = QString::fromStdString(presenter_.EDT_BarcodeInput().text);
    if (edit_->text() != text) {
      // Setting the text back is no edit of the operator's.
      const QSignalBlocker block(edit_);
      edit_->setText(text);
    }
    inputLen_->setText(QString::fromStdString(presenter_.LB_BarcodeInputLen()));

    const console::BarCodeOptions& options = presenter_.CMB_ChangeOption();
    {
      const QSignalBlocker block(options_);
      bool same = options_->count() == static_cast<int>(options.items.size());
      for (int i = 0; same && i < options_->count(); ++i)
        same = options_->itemText(i).toStdString() == options.items[static_cast<std::size_t>(i)];
      if (!same) {
        options_->clear();
        for (const std::string& item : options.items) options_->addItem(QString::fromStdString(item));
      }
      options_->setCurrentIndex(options.itemIndex < options_->count() ? options.itemIndex : -1);
    }

    const auto& rows = presenter_.LV_Barcode();
    for (int row = 0; row < console::kRows; ++row) {
      const console::BarCodeRow& entry = rows[static_cast<std::size_t>(row)];
      SetCell(row, 0, entry.caption);
      SetCell(row, 1, entry.serial);
    }

    if (!presenter_.IsOpen() && isVisible()) QDialog::done(presenter_.Completed() ? Accepted : Rejected);
  }

  void TakeFocus() {
    if (presenter_.EDT_BarcodeInput().focused) edit_->setFocus(Qt::OtherFocusReason);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != edit_) return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // Enter is taken on its release; the press must not reach the dialog.
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return true;
    } else if (event->type() == QEvent::KeyRelease) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // A held key repeats its release; the presenter hears the real one.
      if (!key->isAutoRepeat()) {
        presenter_.EDT_BarcodeInputKeyUp(KeyCode(*key));
        Refresh();
      }
    }
    return QDialog::eventFilter(watched, event);
  }

  // Escape, the title bar's close and the system menu.
  void reject() override {
    presenter_.CloseOther();
    Refresh();
  }

 private:
  void SetCell(int row, int column, const std::string& text) {
    QTableWidgetItem* item = list_->item(row, column);
    const QString value = QString::fromStdString(text);
    if (item && item->text() != value) item->setText(value);
  }

  TFM_BarCode& presenter_;
  QLineEdit* edit_ = nullptr;
  QLabel* inputLen_ = nullptr;
  QComboBox* options_ = nullptr;
  QTableWidget* list_ = nullptr;
};

}  // namespace

void ShowBarCodeDialog(TFM_BarCode& dialog, QWidget* parent) {
  dialog.FormShow();
  QPointer<BarCodeDialog> view = new BarCodeDialog(dialog, parent);
  view->setWindowModality(Qt::ApplicationModal);
  view->show();
  view->TakeFocus();
  // exec() returns when the presenter has closed the view, or when the view
  // went with its parent.
  if (dialog.IsOpen()) view->exec();
  delete view.data();
  if (dialog.IsOpen()) dialog.CloseOther();
}

}  // namespace vk::gui
