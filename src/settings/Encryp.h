#pragma once

#include <QObject>
#include <QString>

// Reversible scrambling of short texts, so that settings values do not stand in the file as
// readable text. It is not encryption in any cryptographic sense.
class TVarenEncryption : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Input READ Input WRITE setInput)
    Q_PROPERTY(QString Output READ Output WRITE setOutput)
    Q_PROPERTY(QString Key READ Key WRITE setKey)
    Q_PROPERTY(TActionType Action READ Action WRITE setAction)

public:
    enum TActionType { atEncryption = 0, atDecryption = 1 };
    Q_ENUM(TActionType)

    // Used when Key is empty.
    static constexpr QLatin1StringView DefaultKey{"Kal Ruv"};

    explicit TVarenEncryption(QObject* parent = nullptr);

    QString Input() const { return input_; }
    void setInput(const QString& value) { input_ = value; }
    QString Output() const { return output_; }
    void setOutput(const QString& value) { output_ = value; }
    QString Key() const { return key_; }
    void setKey(const QString& value) { key_ = value; }
    TActionType Action() const { return action_; }
    void setAction(TActionType value) { action_ = value; }

    // Output becomes Input scrambled or unscrambled with Key. Unscrambling text that is not a
    // scrambled value throws platform::ConvertError and leaves Output as it was.
    void Convert();

private:
    QString scramble(const QString& text) const;
    QString unscramble(const QString& text) const;

    QString input_;
    QString output_;
    QString key_;
    TActionType action_ = atEncryption;
};
