#pragma once
// The host-link object "hostLinker" (type library editNr, interface
// IhostLinker) that the program's own pages reach through their web
// channel: ShowRmb2Big opens the amount converter.

#include <QObject>
#include <functional>

class TfrmRMB;

// The fixed identifiers of the type library and its items.
inline constexpr const char* kEditNrLibId = "{6B1A4C3E-58D2-4F0B-9E61-2C7D3A9B8E10}";
inline constexpr const char* kIhostLinkerIid = "{0E3F7A2C-91B4-4D68-8C5A-7F2E1B6D9A34}";
inline constexpr const char* kHostLinkerClsid = "{A4D9C6B2-3E71-4A8F-B05C-9D1E6F2A7C58}";
inline constexpr const char* kIhostLinkerEventsIid = "{5C8E2B9D-7A14-4F36-A2D0-E9B7C1F4836A}";

class ThostLinker : public QObject {
    Q_OBJECT
public:
    explicit ThostLinker(QObject* parent = nullptr);

    // Shows the converter modally; when it closes with OK the figure `rmb`
    // is put in and converted. 0 (S_OK) or an error code; an error never
    // reaches the user.
    Q_INVOKABLE int ShowRmb2Big(const QString& rmb);

    // How the converter is shown; tests put their own in.
    using ModalShow = std::function<int()>;
    static void setModalShow(ModalShow show);
    // The program's converter, handed in once its forms are made; null: an error.
    static void setRmbWindow(TfrmRMB* window);
};
