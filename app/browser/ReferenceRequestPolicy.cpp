#include "ReferenceRequestPolicy.h"

#include "ReferenceScheme.h"

namespace {

bool IsReference(const QUrl& url) {
    return url.scheme() == QLatin1String(ReferenceScheme::kScheme);
}

} // namespace

bool ReferenceRequestPolicy::Allowed(const QUrl& target, const QUrl& initiator, bool byUser) {
    if (byUser)
        return !target.isLocalFile();
    // A reference's own document (or a document or worker it made, which keeps its origin) asks for
    // a file of the same reference.
    return IsReference(target) && IsReference(initiator) && initiator.host() == target.host();
}

void ReferenceRequestPolicy::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const bool byUser =
        info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame && info.initiator().isEmpty();
    if (!Allowed(info.requestUrl(), info.initiator(), byUser))
        info.block(true);
}
