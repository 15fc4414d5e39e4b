#pragma once
// A round lamp: bright green while lit, dark when not, greyed while disabled; or in colours of
// its own (the state panels' red for active, lime otherwise). Grey while its state is not known
// (nothing read yet).

#include <QColor>
#include <QWidget>

class TLed : public QWidget {
    Q_OBJECT
public:
    explicit TLed(QWidget* parent = nullptr);

    bool IsLit() const { return m_lit; }
    void SetLit(bool lit);
    void SetColours(const QColor& lit, const QColor& unlit);
    bool IsKnown() const { return m_known; }
    void SetKnown(bool known);
    static QColor UnknownColour() { return QColor(160, 160, 160); }

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_lit = false;
    bool m_known = true;
    QColor m_litColour{0, 230, 0};
    QColor m_unlitColour{0, 90, 0};
};
