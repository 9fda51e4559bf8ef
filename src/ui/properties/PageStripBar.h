#pragma once

#include <QList>
#include <QWidget>

class QLabel;

// The strip of page numbers under the property list: the first and previous words, the
// numbers around the current page that its width holds, the next and last words. Hidden
// from 1000 pages on, and while the number of pages is not known yet.
class TPageStripBar : public QWidget {
    Q_OBJECT
public:
    explicit TPageStripBar(QWidget* parent = nullptr);
    void Show(int page, int pages, bool unknown);

Q_SIGNALS:
    // 0 first, 1 previous, 2 next, 3 last page.
    void StepAsked(int step);
    void PageAsked(int page);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fill();
    // The labels side by side, centred in the strip's room.
    void Place();

    int m_page = 0;
    int m_pages = 0;
    bool m_unknown = false;
    int m_width = -1;
    QList<QLabel*> m_labels;
};
