// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "app/forms/HelpWindow.h"

#include "app/common/HelpFile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace varnok {

namespace {

// Two URLs name the same file when they are equal once the #topic is removed.
QUrl WithoutFragment(const QUrl& url) {
    return url.adjusted(QUrl::RemoveFragment);
}

QUrl TopicUrl(const QUrl& file, const QString& topic) {
    QUrl url = file;
    url.setFragment(topic);
    return url;
}

} // namespace

THelpBrowser::THelpBrowser(QUrl file, QString html, QWidget* parent)
    : QTextBrowser(parent), file_(std::move(file)), html_(std::move(html)) {
    // Links are the window's to follow: only those into the file are.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

// Answers only HTML requests for the window's own file, whatever the topic, with the HTML handed
// in. Every other resource gets an empty QVariant, so the browser reads nothing from disk.
QVariant THelpBrowser::loadResource(int type, const QUrl& name) {
    if (type == QTextDocument::HtmlResource && WithoutFragment(name) == WithoutFragment(file_))
        return html_;
    return QVariant();
}

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Varnok — справка"));

    // Created without a parent; adding them to the layouts makes them children of the window.
    BackButton = new QPushButton(QStringLiteral("Назад"));
    ForwardButton = new QPushButton(QStringLiteral("Вперёд"));
    ContentsButton = new QPushButton(QStringLiteral("Содержание"));
    ProblemLabel = new QLabel;
    ProblemLabel->setWordWrap(true);
    ProblemLabel->setTextFormat(Qt::PlainText);
    ProblemLabel->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BackButton);
    buttons->addWidget(ForwardButton);
    buttons->addWidget(ContentsButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(ProblemLabel);

    connect(BackButton, &QPushButton::clicked, this, [this] { Browser->backward(); });
    connect(ForwardButton, &QPushButton::clicked, this, [this] { Browser->forward(); });
    // The link "#" plus the introduction topic is resolved against the current source by
    // FollowLink.
    connect(ContentsButton, &QPushButton::clicked, this,
            [this] { FollowLink(QUrl(QLatin1Char('#') + QString::fromLatin1(IntroductionTopic))); });
    // Starts with an empty browser for no file, so Browser is never null after construction and
    // Contents is disabled.
    ReplaceBrowser(QUrl(), QString());
    resize(640, 560);
}

// A fresh browser has no history into the old document. Back and Forward stay off until it reports
// history, and its signals are connected anew because the old browser's connections went with it.
void THelpWindow::ReplaceBrowser(const QUrl& file, const QString& html) {
    auto* browser = new THelpBrowser(file, html, this);
    browser->setObjectName(QStringLiteral("HelpBrowser"));
    if (Browser != nullptr) {
        // The layout hands back the item that held the old browser; it is ours.
        delete layout()->replaceWidget(Browser, browser);
        delete Browser;
    } else {
        layout()->addWidget(browser);
    }
    Browser = browser;
    file_ = file;
    html_ = html;
    BackButton->setEnabled(false);
    ForwardButton->setEnabled(false);
    ContentsButton->setEnabled(file.isValid());
    connect(Browser, &QTextBrowser::backwardAvailable, BackButton, &QWidget::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, ForwardButton, &QWidget::setEnabled);
    connect(Browser, &QTextBrowser::anchorClicked, this, &THelpWindow::FollowLink);
}

// The file is read afresh each call, but the browser is rebuilt only when the path or its HTML
// changed. The back and forward history therefore survives moving to another topic of an unchanged
// file. A read problem empties the browser and shows the problem.
void THelpWindow::ShowTopic(const std::string& path, const std::string& topic) {
    const THelpDocument document = ReadHelpFile(path);
    if (!document.Problem.empty()) {
        ReplaceBrowser(QUrl(), QString());
        ShowProblem(QString::fromStdString(document.Problem));
    } else {
        const QUrl file = QUrl::fromLocalFile(QString::fromStdString(path));
        const QString html =
            QString::fromUtf8(document.Html.data(), static_cast<qsizetype>(document.Html.size()));
        if (file != file_ || html != html_)
            ReplaceBrowser(file, html);
        // For a missing topic, the problem label names it and the browser shows the file from its
        // start.
        if (HasTopic(document.Html, topic)) {
            ProblemLabel->hide();
            Browser->setSource(TopicUrl(file, QString::fromStdString(topic)), QTextDocument::HtmlResource);
        } else {
            ShowProblem(
                QStringLiteral("В файле справки нет раздела «%1».").arg(QString::fromStdString(topic)));
            Browser->setSource(file, QTextDocument::HtmlResource);
        }
    }
    // Brings the window forward whether or not it was already open.
    show();
    raise();
    activateWindow();
}

// Relative links resolve against the current source, so "#faq" shown from file#intro becomes
// file#faq. Links leading outside the file are dropped, as is any link while no file is shown.
void THelpWindow::FollowLink(const QUrl& link) {
    if (!file_.isValid())
        return;
    const QUrl target = Browser->source().resolved(link);
    if (WithoutFragment(target) != WithoutFragment(file_))
        return;
    ProblemLabel->hide();
    Browser->setSource(target, QTextDocument::HtmlResource);
}

// The label's plain-text format, set in the constructor, shows the text exactly as given.
void THelpWindow::ShowProblem(const QString& text) {
    ProblemLabel->setText(text);
    ProblemLabel->show();
}

} // namespace varnok
