#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;
class QWebEngineFindTextResult;
class QWebEnginePage;

// The find bar under the page: finds its text in the page as it is typed, highlights every match
// and tells which match is shown out of how many. Enter / Shift+Enter step to the next / previous.
class FindBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 24;

    explicit FindBar(QWidget* parent = nullptr);

    // The page to search; also a page that replaces the one searched so far.
    void SetPage(QWebEnginePage* page);

    // Shows the bar with its text selected, to be typed over; a non-empty text replaces the old one.
    void Open(const QString& text = {});
    // Hides the bar and takes the highlights off the page.
    void Close();
    // Steps to the next (or previous) match, wrapping around at the end of the page.
    void FindNext(bool backward = false);

    QString Text() const;
    // What the bar shows of the last search: "3/17", "見つかりません", or nothing.
    QString CountText() const;

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowResult(const QString& text, const QWebEngineFindTextResult& result);

    QLineEdit* FText;
    QLabel* FCount;
    QToolButton* FPrevious;
    QToolButton* FNext;
    QToolButton* FClose;
    QPointer<QWebEnginePage> FPage;
    int FSearch = 0; // counts the searches; an answer to an older one is not shown
};
