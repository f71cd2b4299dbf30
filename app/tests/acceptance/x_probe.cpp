// Looks at what the X server of the acceptance tests shows, as a user would see it.
//
//   x_probe pixels <window id> <x> <y> <width> <height>
//       the pixels of that rectangle of the window (window coordinates) as the screen shows them:
//       one line per pixel row, three numbers (red, green, blue: 0 to 255) per pixel
//   x_probe clipboard
//       the text on the clipboard (what Ctrl+C in the program put there)
//   x_probe shot <window id> <file.png>
//       the whole window as the screen shows it, as a picture (for the README's pictures)
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: x_probe pixels <window id> <x> <y> <width> <height>\n"
                         "       x_probe clipboard\n"
                         "       x_probe shot <window id> <file.png>\n");
    return 2;
}

int Pixels(char** args) {
    const WId window = std::strtoul(args[0], nullptr, 0);
    const int x = std::atoi(args[1]), y = std::atoi(args[2]);
    const int width = std::atoi(args[3]), height = std::atoi(args[4]);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || width <= 0 || height <= 0)
        return Usage();
    const QImage image = screen->grabWindow(window, x, y, width, height).toImage();
    if (image.width() != width || image.height() != height) {
        std::fprintf(stderr, "x_probe: could not grab %dx%d of window %s\n", width, height, args[0]);
        return 1;
    }
    std::string line;
    for (int row = 0; row < height; ++row) {
        line.clear();
        for (int column = 0; column < width; ++column) {
            const QRgb pixel = image.pixel(column, row);
            char word[16];
            std::snprintf(word, sizeof word, "%d %d %d", qRed(pixel), qGreen(pixel), qBlue(pixel));
            if (column)
                line += ' ';
            line += word;
        }
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

int Shot(char** args) {
    const WId window = std::strtoul(args[0], nullptr, 0);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return Usage();
    const QPixmap shot = screen->grabWindow(window);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(args[1]), "PNG")) {
        std::fprintf(stderr, "x_probe: could not save window %s as %s\n", args[0], args[1]);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc == 7 && std::strcmp(argv[1], "pixels") == 0)
        return Pixels(argv + 2);
    if (argc == 4 && std::strcmp(argv[1], "shot") == 0)
        return Shot(argv + 2);
    if (argc == 2 && std::strcmp(argv[1], "clipboard") == 0) {
        std::printf("%s\n", QGuiApplication::clipboard()->text().toUtf8().constData());
        return 0;
    }
    return Usage();
}
