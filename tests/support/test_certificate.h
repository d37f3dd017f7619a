#pragma once

#include <QSslCertificate>
#include <QSslKey>

/** A self-signed certificate for the address 127.0.0.1, made fresh for the tests; nothing else trusts it. */
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey privateKey;

    /** A new P-256 key and a certificate valid for a day; fails the calling test's QVERIFY when empty. */
    static TestCertificate generate();
};
