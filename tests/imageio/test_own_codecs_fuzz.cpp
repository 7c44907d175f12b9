// Robustness of our own codecs and the Qt bridge: every fixture with bytes flipped and cut off, opened and
// decoded (meant to run under the AddressSanitizer build as well), and all fixtures decoded on several
// threads at once with the same results as on one.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QtGlobal>
#include <random>

#include "ImageSource.h"
#include "OwnCodecFixtures.h"
#include "TestSupport.h"

namespace {

std::vector<std::pair<QString, QByteArray>> FuzzFixtures() {
    auto all = ownfixtures::AllOwnFixtures();
    QImage image(5, 3, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 128));
    for (const char* format : {"bmp", "ico", "ppm", "xpm"}) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        all.emplace_back(QStringLiteral("q.") + QString::fromLatin1(format), data);
    }
    return all;
}

// Opens and decodes every frame; true when frame 0 decoded.
bool OpenAndDecode(const QByteArray& bytes, const QString& name) {
    auto source = ImageSource::createWithData(bytes, name);
    if (!source) return false;
    bool first = false;
    for (int i = 0; i < source->count() && i < 8; ++i) {
        (void)source->propertiesAtIndex(i);
        auto image = source->createImageAtIndex(i, false);
        if (i == 0) first = image.has_value();
        if (image) {
            EXPECT_EQ(image->pixels.size(), image->bytesPerRow * image->height);
        }
    }
    return first;
}

QByteArray Checksum(const QByteArray& bytes, const QString& name) {
    auto source = ImageSource::createWithData(bytes, name);
    if (!source) return {};
    auto image = source->createImageAtIndex(0, false);
    return image ? image->pixels : QByteArray();
}

}  // namespace

TEST(OwnCodecsFuzz, FlippedAndTruncatedFixturesNeverCrash) {
    // Qt's handlers warn about every broken file; thousands of them would bury the test output.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    std::mt19937 random(20261212);
    for (const auto& [name, original] : FuzzFixtures()) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(OpenAndDecode(original, name)) << "the unmodified fixture must decode";
        int decoded = 0;
        for (int round = 0; round < 400; ++round) {
            QByteArray bytes = original;
            const int kind = int(random() % 4);
            if (kind == 0) {
                bytes.truncate(qsizetype(random() % quint32(bytes.size())));
            } else {
                const int flips = 1 + int(random() % 4);
                for (int f = 0; f < flips; ++f) {
                    // Half of the flips land in the headers, where they do the most harm.
                    const qsizetype span = kind == 1 ? qMin<qsizetype>(bytes.size(), 64) : bytes.size();
                    const qsizetype at = qsizetype(random() % quint32(span));
                    bytes[at] = kind == 3 ? char(0xFF) : char(random() & 0xFF);
                }
            }
            if (OpenAndDecode(bytes, name)) ++decoded;
        }
        RecordProperty(name.toStdString(), decoded);
    }
    qInstallMessageHandler(previous);
}

TEST(OwnCodecsFuzz, DecodersRunOnSeveralThreadsAtOnce) {
    const auto fixtures = FuzzFixtures();
    std::vector<QByteArray> expected;
    for (const auto& [name, bytes] : fixtures) {
        expected.push_back(Checksum(bytes, name));
        ASSERT_FALSE(expected.back().isEmpty()) << name.toStdString();
    }
    EXPECT_EQ(testsupport::FailuresOnThreads(4, 10,
                                             [&](int, int) {
                                                 for (size_t i = 0; i < fixtures.size(); ++i)
                                                     if (Checksum(fixtures[i].second, fixtures[i].first) != expected[i])
                                                         return false;
                                                 return true;
                                             }),
              0);
}
