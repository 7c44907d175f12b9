// Web archives: reading the property list, serving its resources from memory and printing the page.

#include <QTemporaryDir>
#include <QVariantMap>
#include <gtest/gtest.h>

#include "PropertyList.h"
#include "TestSupport.h"
#include "WebArchive.h"
#include "WebPrinter.h"
#include "WebTestSupport.h"

using testsupport::WriteFile;

namespace {

// Builds one resource dictionary with the keys the parser reads. The text encoding key is added
// only when an encoding is given. That is why the image resources report a bare "image/png"
// content type, while the UTF-8 page reports "text/html; charset=UTF-8".
QVariantMap Resource(const QByteArray& data, const QString& url, const QString& mime, const QString& encoding = {}) {
    QVariantMap resource{{QStringLiteral("WebResourceData"), data},
                         {QStringLiteral("WebResourceURL"), url},
                         {QStringLiteral("WebResourceMIMEType"), mime}};
    if (!encoding.isEmpty()) resource.insert(QStringLiteral("WebResourceTextEncodingName"), encoding);
    return resource;
}

// A page at https://example.org/site/index.html with a relative and an absolute image reference, a
// stylesheet, an image that the archive lacks, and a subframe archived beside it.
QVariantMap SampleArchive() {
    // Each reference tests a different lookup. The relative image must be resolved against the
    // main resource's URL, and the absolute image names the same host. The image on another host
    // has no resource, yet the page must still print. The iframe must be served from the subframe
    // archive. The heading is given as UTF-8 bytes, matching the resource's declared encoding.
    const QByteArray html =
        "<!DOCTYPE html><html><head><link rel='stylesheet' href='css/style.css'></head><body>"
        "<h1>Archived caf\xc3\xa9</h1>"
        "<img src='images/relative.png'>"
        "<img src='https://example.org/site/images/absolute.png'>"
        "<img src='https://elsewhere.example/missing.png'>"
        "<iframe src='frame.html'></iframe></body></html>";
    // The subframe is a complete archive dictionary with its own main resource and subresources.
    // Its 11x7 image has a size no other image shares, so finding it in the PDF proves that
    // subframe subresources were served.
    const QVariantMap frame{
        {QStringLiteral("WebMainResource"),
         Resource("<p>Framed words</p><img src='images/framed.png'>", QStringLiteral("https://example.org/site/frame.html"),
                  QStringLiteral("text/html"), QStringLiteral("UTF-8"))},
        {QStringLiteral("WebSubresources"),
         QVariantList{Resource(webtest::MakePNG(11, 7), QStringLiteral("https://example.org/site/images/framed.png"),
                               QStringLiteral("image/png"))}}};
    // The three PNG sizes, 33x22, 44x21 and 11x7, are all different so that PDFImageSizes can tell
    // which image was printed.
    return {
        {QStringLiteral("WebMainResource"),
         Resource(html, QStringLiteral("https://example.org/site/index.html"), QStringLiteral("text/html"),
                  QStringLiteral("UTF-8"))},
        {QStringLiteral("WebSubresources"),
         QVariantList{
             Resource(webtest::MakePNG(33, 22), QStringLiteral("https://example.org/site/images/relative.png"),
                      QStringLiteral("image/png")),
             Resource(webtest::MakePNG(44, 21), QStringLiteral("https://example.org/site/images/absolute.png"),
                      QStringLiteral("image/png")),
             Resource("h1 { font-size: 30px; }", QStringLiteral("https://example.org/site/css/style.css"),
                      QStringLiteral("text/css"), QStringLiteral("UTF-8"))}},
        {QStringLiteral("WebSubframeArchives"), QVariantList{frame}},
    };
}

// Parses the XML form written by SerializePropertyListXML. The six served resources are the main
// page, its three subresources, the subframe's page and the subframe's image. This shows that
// resources of the page and of every subframe archive end up in one flat map keyed by served URL.
TEST(WebArchiveTest, ParsesResourcesOfThePageAndItsSubframes) {
    const std::optional<WebArchive> archive = ParseWebArchive(SerializePropertyListXML(SampleArchive()));
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->mainResource.url, QUrl(QStringLiteral("https://example.org/site/index.html")));
    EXPECT_EQ(archive->mainResource.contentType(), QByteArray("text/html; charset=UTF-8"));
    EXPECT_EQ(archive->resourcesByServedURL.size(), 6);

    // Lookup goes through the served URL. An http scheme, an upper-case host and a fragment all
    // still find the https resource, because the served form replaces the scheme, lowercases the
    // host and drops the fragment.
    const WebArchiveResource* image = archive->resourceForURL(QUrl(QStringLiteral("http://EXAMPLE.org/site/images/relative.png#x")));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->contentType(), QByteArray("image/png"));
    // A URL already in served form is also accepted as a key. This is the form in which the engine
    // asks for the archived frame.
    EXPECT_NE(archive->resourceForURL(QUrl(QStringLiteral("pagloom-webarchive://example.org/site/frame.html"))), nullptr);
    // The same host with a path that the archive lacks gives no resource.
    EXPECT_EQ(archive->resourceForURL(QUrl(QStringLiteral("https://example.org/site/other.png"))), nullptr);
}

// Four inputs are refused: bytes that are not a property list, a list whose root is an array, a
// main resource without data, and a main resource whose URL is relative.
TEST(WebArchiveTest, RefusesWhatIsNoArchive) {
    const QVariantMap noData{{QStringLiteral("WebMainResource"),
                              QVariantMap{{QStringLiteral("WebResourceURL"), QStringLiteral("https://a.example/")}}}};
    const QVariantMap relativeURL{{QStringLiteral("WebMainResource"),
                                   Resource("<p>x</p>", QStringLiteral("index.html"), QStringLiteral("text/html"))}};
    EXPECT_FALSE(ParseWebArchive(QByteArray("<html>not a plist</html>")));
    EXPECT_FALSE(ParseWebArchive(SerializePropertyListXML(QVariantList{1, 2})));
    EXPECT_FALSE(ParseWebArchive(SerializePropertyListXML(noData)));
    EXPECT_FALSE(ParseWebArchive(SerializePropertyListXML(relativeURL)));
}

TEST(WebArchiveTest, ServedURLsKeepHostAndPathAndDropFragmentAndPort) {
    EXPECT_EQ(WebArchiveServedURL(QUrl(QStringLiteral("https://Example.org:8443/a/b.png?q=1#frag"))),
              QUrl(QStringLiteral("pagloom-webarchive://example.org/a/b.png?q=1")));
    // File URLs have no host, so they are served under the host "local" with their path kept.
    EXPECT_EQ(WebArchiveServedURL(QUrl(QStringLiteral("file:///Users/me/page.html"))),
              QUrl(QStringLiteral("pagloom-webarchive://local/Users/me/page.html")));
    // A host-less original with a relative path still gives a valid URL, and serving it again changes nothing.
    const QUrl relative = WebArchiveServedURL(QUrl(QStringLiteral("https:dir/page.html")));
    EXPECT_EQ(relative, QUrl(QStringLiteral("pagloom-webarchive://local/dir/page.html")));
    EXPECT_EQ(WebArchiveServedURL(relative), relative);
    // The dot segments are resolved before serving: "./a/../b" becomes "/b". Serving the result a
    // second time gives it back unchanged.
    const QUrl dotted = WebArchiveServedURL(QUrl(QStringLiteral("https:./a/../b/page.html")));
    EXPECT_EQ(dotted, QUrl(QStringLiteral("pagloom-webarchive://local/b/page.html")));
    EXPECT_EQ(WebArchiveServedURL(dotted), dotted);
    // The leading "./" is removed, repeated slashes collapse to one, and the fragment is dropped.
    const QUrl slashes = WebArchiveServedURL(QUrl(QStringLiteral("file:.//tmp//page.html#top")));
    EXPECT_EQ(slashes, QUrl(QStringLiteral("pagloom-webarchive://local/tmp/page.html")));
    EXPECT_EQ(WebArchiveServedURL(slashes), slashes);
}

// Every print uses Letter (612 x 792 pt), 36 pt margins and portrait. m_dir is declared before
// m_printer, so the printer is destroyed before the temporary folder and its files are removed.
class WebArchivePrintTest : public ::testing::Test {
protected:
    webtest::LoadAndPrint print(const QString& file) {
        return webtest::Run(m_printer, [&] { m_printer.loadURL(QUrl::fromLocalFile(file)); },
                            WebPageLayout(612, 792, 36, 36, 36, 36, false));
    }
    QTemporaryDir m_dir;
    WebPrinter m_printer;
};

// The space in the file name and the .webarchive extension make the load go through the archive
// reader. One settled event shows that the archived subframe's load neither ends nor repeats the
// page's load.
TEST_F(WebArchivePrintTest, PrintsThePageWithItsArchivedResources) {
    const QString file = m_dir.filePath(QStringLiteral("Saved Page.webarchive"));
    ASSERT_TRUE(WriteFile(file, SerializePropertyListXML(SampleArchive())));
    const webtest::LoadAndPrint run = print(file);
    ASSERT_TRUE(run.printed) << run.failure.toStdString();
    EXPECT_EQ(run.settledEvents, 1);

    const QString pdf = m_dir.filePath(QStringLiteral("out.pdf"));
    ASSERT_TRUE(WriteFile(pdf, run.pdf));
    const QString text = webtest::PDFText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Archived café")));
    EXPECT_TRUE(text.contains(QStringLiteral("Framed words")));
    const QStringList images = webtest::PDFImageSizes(pdf);
    EXPECT_TRUE(images.contains(QStringLiteral("33x22"))) << images.join(u' ').toStdString();
    EXPECT_TRUE(images.contains(QStringLiteral("44x21"))) << images.join(u' ').toStdString();
    EXPECT_TRUE(images.contains(QStringLiteral("11x7"))) << images.join(u' ').toStdString();
}

TEST_F(WebArchivePrintTest, ReadsBinaryPropertyLists) {
    const QString xml = m_dir.filePath(QStringLiteral("page.plist"));
    const QString binary = m_dir.filePath(QStringLiteral("page.webarchive"));
    ASSERT_TRUE(WriteFile(xml, SerializePropertyListXML(SampleArchive())));
    // Python's plistlib writes the binary form independently of our own code.
    const auto converted = testsupport::RunTool(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                        "open(sys.argv[2],'wb').write(plistlib.dumps(d, fmt=plistlib.FMT_BINARY))"),
         xml, binary});
    if (converted.exitCode != 0) GTEST_SKIP() << "python3 with plistlib is not available";
    // The "bplist00" header proves that the file really is binary, so the print below cannot pass
    // by reading XML.
    ASSERT_TRUE(testsupport::ReadFile(binary).startsWith("bplist00"));

    const webtest::LoadAndPrint run = print(binary);
    ASSERT_TRUE(run.printed) << run.failure.toStdString();
    const QString pdf = m_dir.filePath(QStringLiteral("out.pdf"));
    ASSERT_TRUE(WriteFile(pdf, run.pdf));
    EXPECT_TRUE(webtest::PDFText(pdf).contains(QStringLiteral("Archived café")));
}

// HTML content under the .webarchive extension is not printed as HTML. It fails, and it reports
// exactly one failure.
TEST_F(WebArchivePrintTest, AnUnreadableArchiveFails) {
    const QString file = m_dir.filePath(QStringLiteral("broken.webarchive"));
    ASSERT_TRUE(WriteFile(file, "<html><p>An HTML file with the wrong extension</p></html>"));
    const webtest::LoadAndPrint run = print(file);
    EXPECT_FALSE(run.loaded);
    EXPECT_EQ(run.settledEvents, 1);
}

}  // namespace
