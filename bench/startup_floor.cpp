// The floors of the start-up benchmark: a bare Qt 6 program that opens one
// window, paints it once, says so on standard output and ends; with --text it
// also draws one line of text, so that it sets up fonts (fontconfig and
// FreeType, as the program's own text does) before its first paint.
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {
class Window : public QRasterWindow {
public:
    explicit Window(bool text) : text_(text) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width(), height()), QColor(255, 255, 240));
        if (text_) {
            p.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
            p.drawText(QPoint(8, 20), QStringLiteral("Sample map: Roads, Parcels, Wells"));
        }
        if (!painted_) {
            painted_ = true;
            std::puts("painted");
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
    }

private:
    bool text_;
    bool painted_ = false;
};
}  // namespace

int main(int argc, char** argv) {
    const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    QGuiApplication app(argc, argv);
    Window window(text);
    window.resize(480, 640);
    window.show();
    return app.exec();
}
