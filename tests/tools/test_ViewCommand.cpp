// tidewell view run as a user runs it: its one-line errors, and its window on
// a real X server (the suite runs under xvfb-run), read back with xwd as the
// screen shows it.
#include "zuravid/CQzPalette.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest/QtTest>

#include <algorithm>
#include <set>

namespace {

const QString kEstuary = QString(TW_TEST_DATA_DIR) + "/mesh/estuary.mesh";

// The environment of a command without any display.
QProcessEnvironment NoDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    return env;
}

// An X window dump (xwd's format: a big-endian header, a colour map, then
// rows of pixels) of 24 or 32 bits per pixel as an image; null otherwise.
QImage ReadXwd(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 100) return {};
    const auto field = [&](int i) { return qFromBigEndian<quint32>(bytes.constData() + 4 * i); };
    const quint32 headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
    const quint32 bitsPerPixel = field(11), bytesPerLine = field(12), redMask = field(14), greenMask = field(15),
                  blueMask = field(16), colours = field(19);
    const qsizetype start = headerSize + 12 * colours;
    if ((bitsPerPixel != 32 && bitsPerPixel != 24) || bytes.size() < start + qsizetype(bytesPerLine) * height)
        return {};
    const auto channel = [](quint32 pixel, quint32 mask) {
        int shift = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++shift;
        return int(((pixel >> shift) & mask) * 255 / std::max(mask, 1u));
    };
    QImage image(int(width), int(height), QImage::Format_RGB32);
    const int step = int(bitsPerPixel / 8);
    for (quint32 y = 0; y < height; ++y) {
        const uchar* row = reinterpret_cast<const uchar*>(bytes.constData()) + start + qsizetype(bytesPerLine) * y;
        for (quint32 x = 0; x < width; ++x) {
            const uchar* p = row + step * x;
            quint32 pixel = 0;
            for (int k = 0; k < step; ++k)
                pixel |= quint32(p[k]) << (8 * (byteOrder == 0 ? k : step - 1 - k)); // 0: least significant first
            image.setPixel(int(x), int(y), qRgb(channel(pixel, redMask), channel(pixel, greenMask),
                                                channel(pixel, blueMask)));
        }
    }
    return image;
}

// What a screenshot shows of the chart: the pixels in the class colours of
// the fill, their bounding box, and the other pixels inside it.
struct CChartPixels {
    int filled = 0;
    int other = 0;
};

CChartPixels CountChart(const QImage& shot) {
    std::set<QRgb> classes;
    const CQzPalette palette;
    for (int i = 0; i < palette.GetNumberOfClasses(); ++i) classes.insert(palette.GetColor(i).rgb());
    QRect box;
    CChartPixels count;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (classes.count(shot.pixel(x, y))) {
                ++count.filled;
                box |= QRect(x, y, 1, 1);
            }
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (!classes.count(shot.pixel(x, y))) ++count.other;
    return count;
}

} // namespace

class TestViewCommand : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // The screen with `tidewell view` showing the estuary, once the fill is
    // drawn; the command is ended afterwards.
    CChartPixels ShowEstuary(const QStringList& options) {
        QProcess view;
        view.setProcessChannelMode(QProcess::ForwardedChannels);
        view.start(TW_CLI, QStringList{"view", kEstuary} + options);
        if (!view.waitForStarted()) return {};
        const QString dump = m_dir.filePath("screen.xwd");
        CChartPixels count;
        // Waits for the window to be drawn, not for a time: at most a
        // minute's worth of tries, so that a window that never shows fails
        // instead of hanging.
        for (int attempt = 0; attempt < 240 && view.state() == QProcess::Running; ++attempt) {
            if (QProcess::execute("xwd", {"-root", "-silent", "-out", dump}) != 0) break;
            count = CountChart(ReadXwd(dump));
            if (count.filled > 20000) break;
            QTest::qWait(250);
        }
        view.kill();
        view.waitForFinished();
        return count;
    }

private slots:
    // Wrong input and a missing display end in one line and status 1,
    // before any window opens.
    void errors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown item") << QStringList{"view", kEstuary, "--item", "2"} << QString()
                                      << "tidewell: " + kEstuary + ": no item 2 (the file has 1 item)\n";
        QTest::newRow("unknown timestep") << QStringList{"view", kEstuary, "--timestep", "1"} << QString()
                                          << "tidewell: " + kEstuary + ": no timestep 1 (item 1 has 1 timestep)\n";
        QTest::newRow("no display") << QStringList{"view", kEstuary} << QString()
                                    << QString("tidewell: no display: DISPLAY is not set\n");
        QTest::newRow("display unreachable")
            << QStringList{"view", kEstuary} << QString(":987")
            << QString("tidewell: no display: the window system at DISPLAY ':987' cannot be reached\n");
    }
    void errors() {
        QFETCH(QStringList, args);
        QFETCH(QString, display);
        QFETCH(QString, message);
        QProcess view;
        QProcessEnvironment env = NoDisplay();
        if (!display.isEmpty()) env.insert("DISPLAY", display);
        view.setProcessEnvironment(env);
        view.start(TW_CLI, args);
        QVERIFY(view.waitForFinished(60000));
        QCOMPARE(view.exitStatus(), QProcess::NormalExit);
        QCOMPARE(view.exitCode(), 1);
        QCOMPARE(QString::fromLocal8Bit(view.readAllStandardError()), message);
    }

    // The window on the X server shows the filled estuary; with --mesh the
    // element lines cross the fill.
    void windowShowsMesh() {
        QVERIFY(qEnvironmentVariableIsSet("DISPLAY"));
        QVERIFY(m_dir.isValid());
        const CChartPixels plain = ShowEstuary({});
        const CChartPixels mesh = ShowEstuary({"--mesh"});
        QVERIFY2(plain.filled > 20000, qPrintable(QString("fill pixels: %1").arg(plain.filled)));
        QVERIFY2(mesh.filled > 20000, qPrintable(QString("fill pixels: %1").arg(mesh.filled)));
        QVERIFY2(mesh.other > plain.other + 2000,
                 qPrintable(QString("pixels off the fill colours: %1 with the mesh, %2 without")
                                .arg(mesh.other)
                                .arg(plain.other)));
    }
};

QTEST_GUILESS_MAIN(TestViewCommand)
#include "test_ViewCommand.moc"
