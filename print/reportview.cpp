#include "reportview.h"

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

// Lets through the request for the report file and blocks everything else
// (style sheets, images, frames, links the markup might name).
class ReportOnlyInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    ReportOnlyInterceptor(const QUrl &reportUrl, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent), m_reportUrl(reportUrl)
    {}

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (info.requestUrl() != m_reportUrl)
            info.block(true);
    }

private:
    const QUrl m_reportUrl;
};

} // namespace

QWebEngineProfile *createReportProfile(QObject *parent)
{
    // A profile without a storage name is off the record.
    auto *profile = new QWebEngineProfile(parent);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);

    QWebEngineSettings *settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    // A failed load must stay a failed load, not a page of its own.
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    return profile;
}

QWebEngineView *createReportView(QWebEngineProfile *profile, const QUrl &reportUrl)
{
    auto *view = new QWebEngineView;
    auto *page = new QWebEnginePage(profile, view);
    page->setUrlRequestInterceptor(new ReportOnlyInterceptor(reportUrl, page));
    view->setPage(page);
    return view;
}
