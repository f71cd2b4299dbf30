/*
 * Runs an incremental text search on a web page and shows the position among the matches. Typing,
 * the arrow buttons, Enter and Open all lead to FindNext, which starts an asynchronous search and
 * returns; ShowResult fills in the count when the answer comes. The counter FSearch ties the two
 * together: a new search, another page or closing raises it, so a late answer is dropped.
 */
#include "FindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

namespace {

QToolButton* MakeButton(QWidget* parent, const QString& text, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    // Keeps the keyboard focus in the text field when a button is clicked.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

FindBar::FindBar(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(4);
    layout->addWidget(new QLabel(QStringLiteral("検索:"), this));
    FText = new QLineEdit(this);
    FText->setFixedWidth(200);
    layout->addWidget(FText);
    FPrevious = MakeButton(this, QStringLiteral("▲"), QStringLiteral("前を検索 (Shift+F3)"));
    FNext = MakeButton(this, QStringLiteral("▼"), QStringLiteral("次を検索 (F3)"));
    layout->addWidget(FPrevious);
    layout->addWidget(FNext);
    FCount = new QLabel(this);
    layout->addWidget(FCount);
    layout->addStretch(1);
    FClose = MakeButton(this, QStringLiteral("×"), QStringLiteral("閉じる (Esc)"));
    layout->addWidget(FClose);
    FText->installEventFilter(this);

    // textEdited reports only the user's edits, not setText, so Open has to start its search
    // itself.
    connect(FText, &QLineEdit::textEdited, this, [this] { FindNext(); });
    connect(FPrevious, &QToolButton::clicked, this, [this] { FindNext(true); });
    connect(FNext, &QToolButton::clicked, this, [this] { FindNext(); });
    connect(FClose, &QToolButton::clicked, this, &FindBar::Close);
    hide();
}

void FindBar::SetPage(QWebEnginePage* page) {
    FPage = page;
    ++FSearch;
    FCount->clear();
}

void FindBar::Open(const QString& text) {
    const bool changed = !text.isEmpty() && text != FText->text();
    if (changed)
        FText->setText(text);
    show();
    raise();
    FText->setFocus(Qt::ShortcutFocusReason);
    FText->selectAll();
    // An empty count means that no result stands, as after Close or SetPage. With one standing,
    // another FindNext would move the page on, say from 3/17 to 4/17.
    if (changed || FCount->text().isEmpty())
        FindNext();
}

void FindBar::Close() {
    if (isHidden())
        return;
    // An answer still on its way would otherwise refill the count cleared below.
    ++FSearch;
    if (FPage)
        FPage->findText(QString()); // takes the highlights off
    FCount->clear();
    hide();
    emit closed();
}

void FindBar::FindNext(bool backward) {
    if (!FPage)
        return;
    const QString text = FText->text();
    // Typing "ab" may start search 1 for "a" and 2 for "ab"; answer 1 then finds FSearch at 2 and
    // is ignored.
    const int search = ++FSearch;
    if (text.isEmpty()) {
        FPage->findText(QString());
        FCount->clear();
        return;
    }
    // The answer may come after the bar is destroyed; the pointer is null then.
    QPointer<FindBar> self(this);
    FPage->findText(text, backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags(),
                    [self, search, text](const QWebEngineFindTextResult& result) {
                        if (self && self->FSearch == search)
                            self->ShowResult(text, result);
                    });
}

void FindBar::ShowResult(const QString&, const QWebEngineFindTextResult& result) {
    if (result.numberOfMatches() == 0)
        FCount->setText(QStringLiteral("見つかりません"));
    else
        FCount->setText(QStringLiteral("%1/%2").arg(result.activeMatch()).arg(result.numberOfMatches()));
}

QString FindBar::Text() const {
    return FText->text();
}

QString FindBar::CountText() const {
    return FCount->text();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FText && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            FindNext(key->modifiers() & Qt::ShiftModifier);
            // The key is used up here and does not reach the line edit.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
