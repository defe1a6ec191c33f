#pragma once
// The mailbox window Form1: the message list, the status memo, the fetch
// button. Created hidden at start-up; shown modally from the connection dialog.

#include "app/FetchCommand.h"
#include "app/MailboxWindow.h"
#include "app/NetworkWait.h"
#include "platform/IdAntiFreeze.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTableWidget;
class QVBoxLayout;

namespace varnok {

class TAnchorPanel;
class TWrapCheckBox;

class TForm1 : public QDialog, public TMailboxWindow, public TMessageRowSink, public TFetchWindow {
    Q_OBJECT

  public:
    // Runs FormCreate. Installs the anti-freeze, which processes the
    // toolkit's events while a network call waits.
    explicit TForm1(TNetworkWait& networkWait, QWidget* parent = nullptr);
    ~TForm1() override;

    // The list's icons, columns, grid lines and header.
    void FormCreate();

    // List rows: the cells in column order (Windows-1251); the first carries
    // the row's check box (unticked) and its icon from ImageList1.
    int AddRow(const std::vector<std::string>& cells, int imageIndex);
    void SetRowImage(int row, int imageIndex);
    bool RowChecked(int row) const;

    void AddMemoLine(const std::string& line) override;
    void SetHeading(const std::string& caption) override;
    void SetStatusText(const std::string& text) override;
    TMessageRowSink& MessageRows() override { return *this; }
    void OpenMailbox() override;

    // The listing's rows in viewZAgl; a new row has its check box but no
    // texts and no icon yet.
    void ClearMessageRows() override;
    int AppendMessageRow() override;
    void SetMessageCell(int row, TMessageColumn column, const std::string& text) override;
    void SetMessageImage(int row, int imageIndex) override;

    // The fetch button: stores the ticked messages, deletes the highlighted
    // ones, and closes the window however the command ends. Refused while a
    // network call waits. Runs on the connection dialog's session.
    void btnCheckedClick();
    // The list as the fetch command reads it: ticks, highlights (selected
    // rows), the header check box, the button's caption.
    int MessageRowCount() const override;
    bool RowTicked(int row) const override { return RowChecked(row); }
    bool RowHighlighted(int row) const override;
    bool SaveHeadersTicked() const override;
    void SetFetchCaption(const std::string& caption) override;
    // Closes Form2, whose close query asks about the session.
    void CloseConnectionDialog() override;

    // Menu bar above the client area.
    QVBoxLayout* FrameLayout;
    // Everything below the menu: 651 x 433 at design size.
    TAnchorPanel* ClientArea;
    QLabel* Label5;
    QTableWidget* viewZAgl;
    QPlainTextEdit* Memo2;
    QPushButton* btnChecked;
    TWrapCheckBox* cbSaveHeaders;
    QStatusBar* StatusBar1;
    // Row icons by index: 0 a listed message, 1 a fetched one.
    QList<QIcon> ImageList1;
    std::unique_ptr<TIdAntiFreeze> IdAntiFreeze1;

  private:
    TNetworkWait& networkWait_;
};

// The application-wide reference to the mailbox window.
extern TForm1* Form1;

} // namespace varnok
