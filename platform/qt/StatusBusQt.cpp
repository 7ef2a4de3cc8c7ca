#include "platform/qt/StatusBusQt.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>

#include "platform/TickClock.h"

namespace clackwise {

namespace {

const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

QString Q(const char* Text) {
    return QString::fromLatin1(Text);
}

// The properties by name, in the order the documentation gives them.
QVariantMap AsMap(const TStatusFigures& Figures) {
    return {{QStringLiteral("Rate01"), Figures.Rate01},
            {QStringLiteral("Rate10"), Figures.Rate10},
            {QStringLiteral("Rate60"), Figures.Rate60},
            {QStringLiteral("Max01"), Figures.Max01},
            {QStringLiteral("Max10"), Figures.Max10},
            {QStringLiteral("Max60"), Figures.Max60},
            {QStringLiteral("WindowShown"), Figures.WindowShown},
            {QStringLiteral("HistoryRecording"), Figures.HistoryRecording},
            {QStringLiteral("TodayCharacters"),
             QVariant::fromValue<qlonglong>(Figures.TodayCharacters)},
            {QStringLiteral("TodayActiveMinutes"), Figures.TodayActiveMinutes}};
}

TStatusFigures FromMap(const QVariantMap& Map) {
    TStatusFigures Figures;
    Figures.Rate01 = Map.value(QStringLiteral("Rate01")).toInt();
    Figures.Rate10 = Map.value(QStringLiteral("Rate10")).toInt();
    Figures.Rate60 = Map.value(QStringLiteral("Rate60")).toInt();
    Figures.Max01 = Map.value(QStringLiteral("Max01")).toInt();
    Figures.Max10 = Map.value(QStringLiteral("Max10")).toInt();
    Figures.Max60 = Map.value(QStringLiteral("Max60")).toInt();
    Figures.WindowShown = Map.value(QStringLiteral("WindowShown")).toBool();
    Figures.HistoryRecording = Map.value(QStringLiteral("HistoryRecording")).toBool();
    Figures.TodayCharacters = Map.value(QStringLiteral("TodayCharacters")).toLongLong();
    Figures.TodayActiveMinutes = Map.value(QStringLiteral("TodayActiveMinutes")).toInt();
    return Figures;
}

}  // namespace

// The interface as Qt exports it: each property read asks the service.
class TStatusAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.example.Clackwise1")
    Q_PROPERTY(int Rate01 READ Rate01)
    Q_PROPERTY(int Rate10 READ Rate10)
    Q_PROPERTY(int Rate60 READ Rate60)
    Q_PROPERTY(int Max01 READ Max01)
    Q_PROPERTY(int Max10 READ Max10)
    Q_PROPERTY(int Max60 READ Max60)
    Q_PROPERTY(bool WindowShown READ WindowShown)
    Q_PROPERTY(bool HistoryRecording READ HistoryRecording)
    Q_PROPERTY(qlonglong TodayCharacters READ TodayCharacters)
    Q_PROPERTY(int TodayActiveMinutes READ TodayActiveMinutes)

  public:
    explicit TStatusAdaptor(TStatusService* Service)
        : QDBusAbstractAdaptor(Service), Service_(Service) {}

    int Rate01() const { return Service_->Figures().Rate01; }
    int Rate10() const { return Service_->Figures().Rate10; }
    int Rate60() const { return Service_->Figures().Rate60; }
    int Max01() const { return Service_->Figures().Max01; }
    int Max10() const { return Service_->Figures().Max10; }
    int Max60() const { return Service_->Figures().Max60; }
    bool WindowShown() const { return Service_->Figures().WindowShown; }
    bool HistoryRecording() const { return Service_->Figures().HistoryRecording; }
    qlonglong TodayCharacters() const { return Service_->Figures().TodayCharacters; }
    int TodayActiveMinutes() const { return Service_->Figures().TodayActiveMinutes; }

  public slots:
    void Reset() {
        if (Service_->OnReset) Service_->OnReset();
    }
    void ToggleWindow() {
        if (Service_->OnToggleWindow) Service_->OnToggleWindow();
    }

  private:
    TStatusService* Service_;
};

TStatusService::TStatusService(std::function<TStatusFigures()> Current)
    : Current_(std::move(Current)) {
    new TStatusAdaptor(this);
    Later_.setSingleShot(true);
    connect(&Later_, &QTimer::timeout, this, [this] { Changed(); });
}

TStatusService::~TStatusService() {
    Unregister();
}

TStatusFigures TStatusService::Figures() const {
    return Current_ ? Current_() : TStatusFigures{};
}

void TStatusService::Register() {
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (Registered_ || !Bus.isConnected()) return;
    Gate_ = TStatusGate(Figures());
    if (!Bus.registerObject(Q(StatusBus::Path), this, QDBusConnection::ExportAdaptors)) return;
    Registered_ = true;
    // Queued behind another Clackwise of this session, it takes over when that one ends.
    Bus.interface()->registerService(Q(StatusBus::Name), QDBusConnectionInterface::QueueService,
                                     QDBusConnectionInterface::DontAllowReplacement);
}

void TStatusService::Unregister() {
    Later_.stop();
    if (Registered_) {
        QDBusConnection Bus = QDBusConnection::sessionBus();
        Bus.unregisterObject(Q(StatusBus::Path));
        Bus.interface()->unregisterService(Q(StatusBus::Name));
        Registered_ = false;
    }
    Current_ = nullptr;
}

void TStatusService::Changed() {
    if (!Registered_) return;
    const TStatusFigures Before = Gate_.Published();
    const TStatusFigures Now = Figures();
    uint32_t WaitMs = 0;
    switch (Gate_.Offer(Now, GetTickCount(), WaitMs)) {
        case TStatusGate::TAction::Nothing:
            Later_.stop();  // changed and changed back: nothing to tell
            return;
        case TStatusGate::TAction::Wait:
            if (!Later_.isActive()) Later_.start(static_cast<int>(WaitMs));
            return;
        case TStatusGate::TAction::Publish:
            break;
    }
    Later_.stop();
    const QVariantMap Old = AsMap(Before);
    const QVariantMap New = AsMap(Now);
    QVariantMap Changes;
    for (auto It = New.cbegin(); It != New.cend(); ++It)
        if (Old.value(It.key()) != It.value()) Changes.insert(It.key(), It.value());
    QDBusMessage Signal = QDBusMessage::createSignal(Q(StatusBus::Path), PropertiesInterface,
                                                     QStringLiteral("PropertiesChanged"));
    Signal << Q(StatusBus::Interface) << Changes << QStringList();
    QDBusConnection::sessionBus().send(Signal);
}

std::optional<TStatusFigures> ReadStatus(std::string& Error) {
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Bus.isConnected()) {
        Error = "no session bus (" + Bus.lastError().message().toStdString() + ")";
        return std::nullopt;
    }
    QDBusMessage Call = QDBusMessage::createMethodCall(
        Q(StatusBus::Name), Q(StatusBus::Path), PropertiesInterface, QStringLiteral("GetAll"));
    Call << Q(StatusBus::Interface);
    const QDBusMessage Reply = Bus.call(Call, QDBus::Block, 5000);
    if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().isEmpty()) {
        if (Reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
            Reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"))
            Error = std::string("no Clackwise is running in this session (nobody owns ") +
                    StatusBus::Name + " on the session bus)";
        else
            Error = std::string("Clackwise does not answer on the session bus: ") +
                    Reply.errorMessage().toStdString();
        return std::nullopt;
    }
    return FromMap(qdbus_cast<QVariantMap>(Reply.arguments().front()));
}

namespace {

// Reads again at every PropertiesChanged of the object and every change of
// its name's owner.
class TStatusFollower : public QObject {
    Q_OBJECT
  public:
    explicit TStatusFollower(std::function<void(const std::optional<TStatusFigures>&)> Show)
        : Show_(std::move(Show)),
          Watcher_(Q(StatusBus::Name), QDBusConnection::sessionBus(),
                   QDBusServiceWatcher::WatchForOwnerChange) {
        QDBusConnection::sessionBus().connect(
            Q(StatusBus::Name), Q(StatusBus::Path), PropertiesInterface,
            QStringLiteral("PropertiesChanged"), this,
            SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
        connect(&Watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { Read(); });
    }

    void Read() {
        std::string Ignored;
        Show_(ReadStatus(Ignored));
    }

  public slots:
    void PropertiesChanged(const QString& Interface, const QVariantMap&, const QStringList&) {
        if (Interface == Q(StatusBus::Interface)) Read();
    }

  private:
    std::function<void(const std::optional<TStatusFigures>&)> Show_;
    QDBusServiceWatcher Watcher_;
};

}  // namespace

int FollowStatus(const std::function<void(const std::optional<TStatusFigures>&)>& Show,
                 std::string& Error) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        Error = "no session bus (" +
                QDBusConnection::sessionBus().lastError().message().toStdString() + ")";
        return 1;
    }
    // Subscribed first, then read: no change falls between the two.
    TStatusFollower Follower(Show);
    Follower.Read();
    return QCoreApplication::exec();
}

}  // namespace clackwise

#include "StatusBusQt.moc"
