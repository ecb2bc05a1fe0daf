// The floor of the start-up benchmark: a bare Qt 6 program that loads a PNG
// with QImage, paints it in a maximized window (with "--window" after the
// file: an 820 x 640 one), writes its first paint to
// the file GLIMMORA_FIRST_PAINT names and ends.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

class PictureWidget : public QWidget {
public:
    explicit PictureWidget(const QImage& image) : image_(image) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        const int x = std::max(0, (width() - image_.width()) / 2);
        const int y = std::max(0, (height() - image_.height()) / 2);
        painter.drawImage(QPoint(x, y), image_);
        (void)event;
    }

private:
    QImage image_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    const QImage image(QString::fromLocal8Bit(argv[1]));
    if (image.isNull()) return 1;
    PictureWidget widget(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // "--window": an 820 x 640 window, the size of the movie maker's frame.
    if (argc > 2 && std::string(argv[2]) == "--window") {
        widget.resize(820, 640);
        widget.show();
    } else {
        widget.showMaximized();
    }
    const char* target = std::getenv("GLIMMORA_FIRST_PAINT");
    QTimer::singleShot(0, &widget, [&widget, target] {
        const QImage painted = widget.grab().toImage();
        const bool ok = target && painted.save(QString::fromLocal8Bit(target), "PNG");
        QCoreApplication::exit(ok ? 0 : 1);
    });
    return app.exec();
}
