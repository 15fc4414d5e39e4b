#pragma once
// A round lamp: bright green while lit, dark when not, greyed while disabled.

#include <QWidget>

class TLed : public QWidget {
    Q_OBJECT
public:
    explicit TLed(QWidget* parent = nullptr);

    bool IsLit() const { return m_lit; }
    void SetLit(bool lit);

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_lit = false;
};
