#pragma once
#include "protocol/clsAgenda.h"
#include "protocol/clsFiltroBusca.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>
#include <initializer_list>

struct Departamento {
    qint32 id = 0;
    QString descricao;
};

struct Operador {
    QString usuario;
    QString hash;
    Departamento departamento;
    bool ativo = true;
};

// One open session as the database keeps it (times in ms since the epoch).
struct SessaoGravada {
    QString endereco;
    QString usuario;
    qint32 idDepartamento = 0;
    qint64 abertaEmMs = 0;
    qint64 ultimaAtividadeMs = 0;
    bool compartilhada = false;   // shared by the plain-wire connections of its address
};

// The registry's durable store, through QtSql. The connection text chooses the engine:
// "sqlite:PATH" (the default engine: WAL journal, full sync on every commit) or
// "postgresql://USER[:PASSWORD]@HOST:PORT/DATABASE[?host=/socket/dir&service=...]" (without a
// password libpq looks in PGPASSWORD, PGPASSFILE or ~/.pgpass). The SQL is kept to what both accept and
// every value is bound as a parameter.
//
// Tables: departamentos, operadores (password hashes only), fichas (one row per member
// sheet, keyed by department and sheet number, one column per field of the member record,
// plus nome_busca, the name folded for searching, and fio, the sheet's own pieces as they
// travel: Windows-1252 bytes, each piece followed by "|", ready to be followed by the
// department's two pieces). Every write sets fio together with the columns, so a search
// reads one column per row. Dates are kept as "yyyy-MM-dd" text.
//
// Every operation returns false on a database failure; `ultimoErro()` tells which.
//
// A lost connection (the database restarted, the backend ended) is noticed by the failing
// operation and reopened on the next one that is not inside a transaction, and by `vigia()`,
// which the server calls every second. While the database refuses connections (it is down),
// each request tries once more (a refusal is immediate); when a try hangs until its
// time-out, the next ones wait for a back-off of up to two seconds and every operation in
// between fails at once.
// Each Armazem owns its own connection and reconnect state: one per thread.
//
// On PostgreSQL a waiting lock gives up after `esperaDeBloqueioMs` and a statement after
// `limiteDeComandoMs`, both below the client's time-out, so one stuck row costs one request.
class Armazem {
public:
    explicit Armazem(QString conexao);
    ~Armazem();
    Armazem(const Armazem&) = delete;
    Armazem& operator=(const Armazem&) = delete;

    // `criar`: a missing SQLite file is created (only the administration commands do so).
    bool abre(bool criar);
    bool criaEsquema();
    bool temEsquema();
    // Brings a database made by an earlier version up to this one (in one transaction);
    // refuses one made by a newer version.
    bool atualizaEsquema();
    static constexpr int versaoDoEsquema = 4;
    static constexpr int esperaDeBloqueioMs = 2000;
    static constexpr int limiteDeComandoMs = 5000;
    bool ehPostgres() const { return !m_sqlite; }
    // The connection text without its password, for messages.
    QString descricao() const;
    // The connection text as given (with its password): another Armazem opens the same store.
    const QString& conexao() const { return m_conexao; }
    const QString& ultimoErro() const { return m_erro; }

    // Administration.
    bool gravaDepartamento(const Departamento& d);
    bool gravaOperador(const QString& usuario, const QString& hash, qint32 idDepartamento, bool& novo);
    bool departamentos(QList<Departamento>& saida);
    bool operadores(QList<Operador>& saida);          // hashes left empty
    bool operador(const QString& usuario, std::optional<Operador>& saida);
    bool contaFichas(qint32 idDepartamento, qint64& quantas);
    // Operator lifecycle: each ends that operator's sessions in the same transaction.
    bool ativaOperador(const QString& usuario, bool ativo, bool& achou);
    bool removeOperador(const QString& usuario, bool& achou);
    bool trocaSenha(const QString& usuario, const QString& hash, bool& achou);
    // Whether the registry holds any department, operator or sheet.
    bool temDados(bool& tem);
    // SQLite only: a consistent copy of the whole database into `arquivo` (a new file),
    // taken while the server keeps serving.
    bool copiaPara(const QString& arquivo);

    // Sessions (see Sessoes), kept under their key (the hash of the secret; the secret itself
    // is never stored). `endereco` is Sessoes::chave's text, for the administrator's list and
    // for the shared sessions of the per-address rule (`compartilhada`).
    bool abreSessao(const QString& chave, const QString& endereco, const QString& usuario, bool compartilhada, qint64 agoraMs);
    // The department's description when the session `chave` is live (active since `desdeMs`)
    // and belongs to an enabled operator of that department; failing that, when `endereco` is
    // not empty, when a shared session of that address does (`doEndereco` then set).
    // `tocaAntesDeMs`: a session whose last activity is older than this gets its clock set to
    // `agoraMs`.
    bool autorizaSessao(const QString& chave, const QString& endereco, qint32 idDepartamento, qint64 desdeMs, qint64 tocaAntesDeMs,
                        qint64 agoraMs, std::optional<QString>& descricao, bool& doEndereco);
    // Whether `chave` is a live session (active since `desdeMs`) of an enabled operator.
    bool sessaoViva(const QString& chave, qint64 desdeMs, bool& viva);
    bool encerraSessao(const QString& chave);
    // Ends the sessions of one operator (every operator when empty); `quantas` ended.
    bool encerraSessoes(const QString& usuario, qint64& quantas);
    bool esqueceSessoesVencidas(qint64 antesDeMs);
    bool sessoes(QList<SessaoGravada>& saida);

    // Reconnect: called every second or so; reopens a lost connection (or checks a quiet
    // one) outside any transaction. Log lines go to the function given to `defineDiario`.
    void vigia();
    bool conectado() const { return !m_perdida; }
    void defineDiario(std::function<void(const QString&)> diario) { m_diario = std::move(diario); }
    // The last failure was a deadlock or a serialization conflict: running the same
    // statements again (after rolling back to the savepoint) may well succeed.
    bool falhaPassageira() const { return m_passageira; }
    // (department, sheet number) of every stored sheet with "@@@" in a field: such a sheet
    // would split in two in every list of its department.
    bool fichasComSeparador(QList<QPair<qint32, qint32>>& saida);

    // One transaction around a batch of requests, one savepoint around each change in it.
    bool iniciaTransacao();
    bool confirmaTransacao();
    void desfazTransacao();
    bool marcaPonto();
    bool liberaPonto();
    void voltaAoPonto();

    // Member sheets of one department. The sheets read come without the department's
    // description; the caller knows it.
    bool ficha(qint32 idDepartamento, qint32 numero, std::optional<clsAgenda>& saida);
    // The stored wire text of one sheet (see fio above); empty when there is no such sheet.
    bool fioDaFicha(qint32 idDepartamento, qint32 numero, QByteArray& saida);
    bool existe(qint32 idDepartamento, qint32 numero, bool& existe);
    bool proximoNumero(qint32 idDepartamento, qint32& numero);   // false also when the numbers ran out
    // `fio` is `fioDe(ficha)`, when the caller has it already.
    bool insere(qint32 idDepartamento, const clsAgenda& ficha, const QByteArray& fio = QByteArray());
    // Inserts unless the number is taken (by a sheet committed meanwhile, maybe by another
    // server on the same database): `inseriu` tells which.
    bool insereSeLivre(qint32 idDepartamento, const clsAgenda& ficha, const QByteArray& fio, bool& inseriu);
    // A new sheet under the department's next free number, set in `ficha`; `fio` gets its text.
    bool insereNova(qint32 idDepartamento, clsAgenda& ficha, QByteArray& fio);
    bool atualiza(qint32 idDepartamento, const clsAgenda& ficha, const QByteArray& fio = QByteArray());
    bool exclui(qint32 idDepartamento, qint32 numero, bool& excluiu);
    // Criteria: sheet number (0 = any), name (empty = any, else contained in the name,
    // ignoring case and accents), the sheet's date between dataInicial and dataFinal
    // inclusive (a zero date leaves that end open). Ordered by sheet number.
    // The sheets found are appended to `saida` as the wire text of a list: each sheet's
    // stored text followed by `departamento` (its two pieces, already encoded), sheets joined
    // by "@@@". `quantas` tells how many sheets were written.
    bool busca(qint32 idDepartamento, const clsFiltroBusca& filtro, QByteArrayView departamento, QByteArray& saida,
               qsizetype& quantas);
    // The same search, handing `saida` to `entrega` each time it reaches `pedaco` bytes
    // (`entrega` takes the bytes and leaves `saida` empty), so that a large result never sits
    // whole in memory. What is left at the end stays in `saida`. A false from `entrega`
    // stops the search (the result is then false too).
    bool buscaEmPartes(qint32 idDepartamento, const clsFiltroBusca& filtro, QByteArrayView departamento,
                       QByteArray& saida, qsizetype& quantas, qsizetype pedaco,
                       const std::function<bool(QByteArray&)>& entrega);

    // The sheet's own pieces (all but the department's) in Windows-1252, each one followed
    // by "|": what the fio column keeps.
    static QByteArray fioDe(const clsAgenda& ficha);

    // The name as searches compare it: accents and case dropped, blanks simplified.
    static QString dobraParaBusca(QStringView nome);

private:
    QSqlQuery* prepara(const QString& sql);
    bool executa(QSqlQuery* q);
    // Prepared (once), `valores` bound in order, executed: the query to read, or null on failure.
    QSqlQuery* consulta(const QString& sql, std::initializer_list<QVariant> valores);
    // Runs `sql` with `valores` and calls `porLinha(const QSqlQuery&)` for each row.
    template <class PorLinha>
    bool paraCadaLinha(const QString& sql, std::initializer_list<QVariant> valores, PorLinha&& porLinha);
    bool gravaFicha(const QString& sql, qint32 idDepartamento, const clsAgenda& ficha, const QByteArray& fio, int* linhas = nullptr);
    bool executaDireto(const QString& sql);
    // Reads the sheet from columns "numeroficha, <the field columns>" starting at `primeira`.
    void leFicha(const QSqlQuery& q, clsAgenda& ficha, int primeira) const;
    QString tipoBinario() const { return m_sqlite ? QStringLiteral("BLOB") : QStringLiteral("BYTEA"); }
    void ligaCampos(QSqlQuery* q, const clsAgenda& ficha, const QByteArray& fio) const;
    bool versao(int& v);
    bool falha(const QString& onde, const QString& detalhe);
    bool falhaDoBanco(const QString& onde, const QSqlError& e);
    bool configuraConexao();
    bool pronto();
    bool reabre();
    void perdeu();
    QSqlDatabase banco() const;

    QString m_conexao;
    QString m_nomeConexao;
    bool m_sqlite = true;
    QString m_erro;
    QHash<QString, QSqlQuery*> m_preparadas;
    bool m_emTransacao = false;
    bool m_perdida = false;
    bool m_passageira = false;
    bool m_tentativaLenta = false;
    qint64 m_perdidaDesdeMs = 0;
    qint64 m_proximaTentativaMs = 0;
    qint64 m_esperaMs = 0;
    qint64 m_ultimoAvisoMs = 0;
    qint64 m_ultimaVigiaMs = 0;
    std::function<void(const QString&)> m_diario;
};
