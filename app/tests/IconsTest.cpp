#include <QTest>

class IconsTest : public QObject {
    Q_OBJECT
};

QTEST_MAIN(IconsTest)
#include "IconsTest.moc"
