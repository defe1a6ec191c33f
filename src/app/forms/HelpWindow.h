// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The help viewer: one window showing the help file's topics, with back and
// forward through the topics seen and links within the file followed.

#include <QTextBrowser>
#include <QUrl>
#include <QWidget>
#include <string>

class QLabel;
class QPushButton;

namespace varnok {

// A text browser that takes its one document from the help window rather
// than from the disk, and loads nothing else (no pictures, no other files).
class THelpBrowser : public QTextBrowser {
  public:
    THelpBrowser(QUrl file, QString html, QWidget* parent);
    QVariant loadResource(int type, const QUrl& name) override;

  private:
    QUrl file_;
    QString html_;
};

class THelpWindow : public QWidget {
  public:
    // A window of its own; with the mailbox window as parent it stays usable
    // while that one is modal.
    explicit THelpWindow(QWidget* parent = nullptr);

    // Shows the topic (an anchor) of the help file at `path` (as the file
    // system spells it), read afresh. A file that cannot be shown, or a topic
    // it lacks, is said in the window; the file's start is shown then.
    void ShowTopic(const std::string& path, const std::string& topic);
    // A link clicked in the document: followed when it leads into the file.
    void FollowLink(const QUrl& link);

    QPushButton* BackButton;
    QPushButton* ForwardButton;
    QPushButton* ContentsButton;
    THelpBrowser* Browser = nullptr;
    // What keeps a file or topic from being shown; hidden otherwise.
    QLabel* ProblemLabel;

  private:
    // A new browser for another file (or a changed one): its history
    // belongs to the old document.
    void ReplaceBrowser(const QUrl& file, const QString& html);
    void ShowProblem(const QString& text);

    QUrl file_;
    QString html_;
};

} // namespace varnok
