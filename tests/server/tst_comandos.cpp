// zelto-server's command line: every row of the command table is listed in --help, has a
// help of its own, and takes its options with the messages and exit codes it always had.
#include "server/admin/Comandos.h"
#include "server/admin/LinhaDeComando.h"
#include "support/ServidorReal.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Resultado {
    int codigo = -1;
    QString saida, erros;
};

// Collapses line breaks and runs of spaces: --help may lay a paragraph out as it likes.
QString corrido(const QString& texto)
{
    return texto.simplified();
}

QString mensagem(const QString& texto)
{
    return QStringLiteral("zelto-server: %1\n").arg(texto);
}

} // namespace

class tst_Comandos : public QObject {
    Q_OBJECT

private slots:
    void ajudaGeralListaCadaComando();
    void ajudaDeCadaComando_data();
    void ajudaDeCadaComando();
    void opcoesDeCadaComando_data();
    void opcoesDeCadaComando();
    void linhasRecusadas_data();
    void linhasRecusadas();
    void senhasRecusadas_data();
    void senhasRecusadas();
    void departamentoRenomeado();
    void copiaSoDoDono();
    void errosDeArquivo_data();
    void errosDeArquivo();
    void registroNovoDoDonoDaPasta();
    void servirSemPoderGravar_data();
    void servirSemPoderGravar();

private:
    // The program in an empty folder, without ZELTO_DB: nothing it might open is anyone's.
    Resultado roda(const QStringList& argumentos, const QByteArray& entrada = QByteArray())
    {
        QProcess p;
        p.setWorkingDirectory(m_pasta.path());
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.remove(QStringLiteral("ZELTO_DB"));
        p.setProcessEnvironment(ambiente);
        p.start(ServidorReal::binario(), argumentos);
        p.write(entrada);
        p.closeWriteChannel();
        if (!p.waitForFinished(30'000) || p.exitStatus() != QProcess::NormalExit)
            return {};
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    // A registry with department 1 in the test's folder, made once.
    QString registro()
    {
        const QString banco = QStringLiteral("sqlite:") + m_pasta.filePath(QStringLiteral("registro.db"));
        if (!QFile::exists(m_pasta.filePath(QStringLiteral("registro.db")))) {
            roda({QStringLiteral("criar-banco"), QStringLiteral("--db"), banco});
            roda({QStringLiteral("departamento"), QStringLiteral("--db"), banco, QStringLiteral("--id"), QStringLiteral("1"),
                  QStringLiteral("--nome"), QStringLiteral("Secretaria")});
        }
        return banco;
    }

    QTemporaryDir m_pasta;
};

void tst_Comandos::ajudaGeralListaCadaComando()
{
    const Resultado ajuda = roda({QStringLiteral("--help")});
    QCOMPARE(ajuda.codigo, 0);
    QCOMPARE(ajuda.erros, QString());
    for (const ComandoDoServidor& c : comandosDoServidor()) {
        const QString linha = QStringLiteral("\n  %1 ").arg(QLatin1String(c.nome));
        QVERIFY2(ajuda.saida.contains(linha), c.nome);
        QVERIFY2(corrido(ajuda.saida).contains(corrido(QString::fromUtf8(c.ajuda))), c.nome);
    }
    // (The whole label: "--tls" is no "--tls-certificado".)
    for (const OpcaoDaLinha& o : opcoesDaLinha())
        QCOMPARE(ajuda.saida.contains(QRegularExpression(QStringLiteral("\n  --%1[ \n]").arg(QLatin1String(o.nome)))), o.secao != SecaoDaOpcao::DoComando);
    // The same text however it is asked for, even after a word that is no command.
    for (const QStringList& outra : {QStringList{QStringLiteral("-h")}, QStringList{QStringLiteral("ajuda")}, QStringList{QStringLiteral("help")},
                                      QStringList{QStringLiteral("--db"), QStringLiteral("sqlite:x.db"), QStringLiteral("--help")},
                                      QStringList{QStringLiteral("nenhum"), QStringLiteral("--help")}})
        QCOMPARE(roda(outra).saida, ajuda.saida);
}

void tst_Comandos::ajudaDeCadaComando_data()
{
    QTest::addColumn<QString>("comando");
    for (const ComandoDoServidor& c : comandosDoServidor())
        QTest::newRow(c.nome) << QString::fromLatin1(c.nome);
}

void tst_Comandos::ajudaDeCadaComando()
{
    QFETCH(QString, comando);
    const auto c = std::find_if(comandosDoServidor().begin(), comandosDoServidor().end(),
                                [&](const ComandoDoServidor& c) { return comando == QLatin1String(c.nome); });
    const Resultado ajuda = roda({comando, QStringLiteral("-h")});
    QCOMPARE(ajuda.codigo, 0);
    QVERIFY(ajuda.saida.startsWith(QStringLiteral("Uso: zelto-server %1 [OPÇÕES]\n").arg(comando)));
    QVERIFY(corrido(ajuda.saida).contains(corrido(QString::fromUtf8(c->ajuda))));
    QVERIFY(!ajuda.saida.contains(QStringLiteral("Comandos:")));
    QStringList opcoes = QString::fromLatin1(c->opcoes).split(u' ');
    // Every command works on a registry but `certificado`, which reads a file of /etc only, and
    // `saude`, which asks a running server.
    QCOMPARE(opcoes.contains(QStringLiteral("db")), comando != u"certificado" && comando != u"saude");
    for (const QString& nome : opcoes << QStringLiteral("help")) {
        const OpcaoDaLinha* o = opcaoDaLinha(nome);
        QVERIFY2(o, qPrintable(nome));
        QString rotulo = QStringLiteral("\n  --") + nome;
        if (o->valor)
            rotulo += u' ' + QString::fromUtf8(o->valor);
        QVERIFY2(ajuda.saida.contains(rotulo), qPrintable(nome));
    }
}

void tst_Comandos::opcoesDeCadaComando_data()
{
    QTest::addColumn<QString>("comando");
    QTest::addColumn<QString>("opcao");
    QTest::addColumn<bool>("chave");   // takes no value
    for (const ComandoDoServidor& c : comandosDoServidor())
        for (const QString& nome : QString::fromLatin1(c.opcoes).split(u' ')) {
            const OpcaoDaLinha* o = opcaoDaLinha(nome);
            QTest::addRow("%s --%s", c.nome, qPrintable(nome)) << QString::fromLatin1(c.nome) << nome << (o && !o->valor);
        }
}

void tst_Comandos::opcoesDeCadaComando()
{
    QFETCH(QString, comando);
    QFETCH(QString, opcao);
    QFETCH(bool, chave);
    // Known: the line is read past it, up to the unknown one.
    const QString dada = QStringLiteral("--") + opcao + (chave ? QString() : QStringLiteral("=1"));
    // `saude` says everything in one line of standard output, with exit code 3 (as pg_isready).
    const bool saude = comando == u"saude";
    const auto recusada = [&](const Resultado& r, const QString& motivo) {
        QCOMPARE(r.erros, saude ? QString() : mensagem(motivo + QStringLiteral(" (veja zelto-server --help)")));
        QCOMPARE(r.saida, saude ? QStringLiteral("argumentos inválidos: %1\n").arg(motivo) : QString());
        QCOMPARE(r.codigo, saude ? 3 : 1);
    };
    recusada(roda({comando, dada, QStringLiteral("--nenhuma"), QStringLiteral("1")}), QStringLiteral("opção desconhecida --nenhuma"));
    if (chave)
        return;
    recusada(roda({comando, QStringLiteral("--") + opcao}), QStringLiteral("falta o valor de --%1").arg(opcao));
}

void tst_Comandos::linhasRecusadas_data()
{
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<QString>("erros");
    const QString veja = QStringLiteral(" (veja zelto-server --help)");
    const auto linha = [](std::initializer_list<const char*> palavras) {
        QStringList l;
        for (const char* p : palavras)
            l << QString::fromUtf8(p);
        return l;
    };
    // How the line is read: the first fault from the left, as it always was.
    QTest::newRow("sem valor no fim, mesmo desconhecida") << linha({"listar", "--nenhuma"}) << "falta o valor de --nenhuma" + veja;
    QTest::newRow("o valor pode parecer opção") << linha({"listar", "--nenhuma", "--help"}) << "opção desconhecida --nenhuma" + veja;
    QTest::newRow("chave com valor") << linha({"--sessao-por-endereco=1"}) << "opção desconhecida --sessao-por-endereco" + veja;
    QTest::newRow("dois traços sozinhos") << linha({"--", "listar"}) << "opção desconhecida --" + veja;
    QTest::newRow("um traço é palavra") << linha({"-v"}) << "comando desconhecido \"-v\"" + veja;
    QTest::newRow("segunda palavra") << linha({"listar", "extra", "--nenhuma", "1"}) << "argumento inesperado \"extra\"" + veja;
    QTest::newRow("ajuda com palavra") << linha({"help", "listar"}) << "argumento inesperado \"listar\"" + veja;
    QTest::newRow("comando desconhecido") << linha({"nenhum"}) << "comando desconhecido \"nenhum\"" + veja;
    // Each command's own checks, before any database is opened.
    QTest::newRow("departamento") << linha({"departamento", "--id", "0", "--nome", "X"})
                                  << QStringLiteral("--id espera um número de 1 a 2147483647");
    QTest::newRow("departamento sem id") << linha({"departamento", "--nome", "X"})
                                         << QStringLiteral("uso: zelto-server departamento --db CONEXÃO --id N --nome TEXTO");
    QTest::newRow("departamento @") << linha({"departamento", "--id", "1", "--nome", "X@"})
                                    << QStringLiteral("o nome do departamento não pode ter \"|\" nem \"@@@\", nem começar ou terminar "
                                                      "com \"@\" (quebraria as listas de fichas)");
    QTest::newRow("operador") << linha({"operador", "--departamento", "1"})
                              << QStringLiteral("uso: zelto-server operador --db CONEXÃO --usuario NOME [--departamento N]  (senha pela "
                                                "entrada padrão)");
    QTest::newRow("operador longo") << linha({"operador", "--usuario", "123456789012345678901"})
                                    << QStringLiteral("o nome de usuário tem no máximo 20 caracteres e nenhum \"|\"");
    for (const char* c : {"desativar-operador", "ativar-operador", "remover-operador"})
        QTest::newRow(c) << linha({c, "--usuario", " "}) << QStringLiteral("uso: zelto-server %1 --db CONEXÃO --usuario NOME").arg(QLatin1String(c));
    QTest::newRow("backup") << linha({"backup"}) << QStringLiteral("uso: zelto-server backup --db sqlite:CAMINHO --para ARQUIVO");
    QTest::newRow("demo") << linha({"demo", "--semente", "-1"}) << QStringLiteral("--semente espera um número de 0 a 4294967295");
    QTest::newRow("demo fichas") << linha({"demo", "--fichas", "1e3"}) << QStringLiteral("--fichas espera um número de 0 a 1000000");
    QTest::newRow("operador departamento") << linha({"operador", "--usuario", "maria", "--departamento", "2147483648"})
                                           << QStringLiteral("--departamento espera um número de 1 a 2147483647");
    QTest::newRow("gerar-fichas quantidade") << linha({"gerar-fichas", "--departamento", "1", "--quantidade", "0"})
                                             << QStringLiteral("--quantidade espera um número de 1 a 1000000");
    QTest::newRow("gerar-fichas") << linha({"gerar-fichas", "--departamento", "1"})
                                  << QStringLiteral("uso: zelto-server gerar-fichas --db CONEXÃO --departamento N --quantidade N [--semente N]");
    QTest::newRow("gerar-fichas semente") << linha({"gerar-fichas", "--departamento", "1", "--quantidade", "1", "--semente", "x"})
                                          << QStringLiteral("--semente espera um número de 0 a 4294967295");
    QTest::newRow("servir listen") << linha({"--listen", "x"}) << QStringLiteral("--listen espera ENDEREÇO:PORTA, recebeu \"x\"");
    QTest::newRow("servir endereço") << linha({"servir", "--listen", "nada:1"}) << QStringLiteral("endereço inválido em --listen: \"nada\"");
    const QString sessao = QStringLiteral("--sessao-horas espera um número de 0,0002 a 720 (use ponto para frações)");
    QTest::newRow("servir sessão") << linha({"--sessao-horas", "0"}) << sessao;
    for (const char* v : {"nan", "inf", "-inf", "1e300", "1e-9", "721", "x"})
        QTest::addRow("servir sessão %s", v) << linha({"--sessao-horas", v}) << sessao;
    // Checked in the order the limits always were: the silence before the readers.
    QTest::newRow("servir com senha do banco")
        << linha({"servir", "--db", "postgresql://zelto:Segredo9@127.0.0.1:1/zelto"})
        << QStringLiteral("a senha do PostgreSQL não pode ir na conexão (--db ou ZELTO_DB aparecem no ps e em /etc/zelto/servidor.conf): "
                          "ponha-a no ~/.pgpass da conta que roda o servidor (modo 0600) ou no arquivo que PGPASSFILE indica, e tire-a da "
                          "conexão");
    QTest::newRow("servir leitores") << linha({"--leitores", "0", "--silencio-ms", "-1"}) << QStringLiteral("--silencio-ms espera um número de 0 a 10000");
    QTest::newRow("servir conexões") << linha({"--conexoes-max", "-1", "--sem-login-s", "0"})
                                     << QStringLiteral("--conexoes-max espera um número de 0 a 16777216");
    QTest::newRow("servir pedido") << linha({"--pedido-sem-login-kib", "1"}) << QStringLiteral("--pedido-sem-login-kib espera um número de 2 a 1024");
    QTest::newRow("servir sem login") << linha({"--sem-login-s", "0"})
                                      << QStringLiteral("--sem-login-s espera um número de 0,1 a 86400 (use ponto para frações)");
    QTest::newRow("departamento com ESC") << linha({"departamento", "--id", "1", "--nome", "Coral\x1b[2J"})
                                         << QStringLiteral("o nome do departamento não pode ter caracteres de controle (tabulação, "
                                                           "quebra de linha, ESC...)");
    QTest::newRow("departamento com quebra") << linha({"departamento", "--id", "1", "--nome", "Co\nral"})
                                             << QStringLiteral("o nome do departamento não pode ter caracteres de controle (tabulação, "
                                                               "quebra de linha, ESC...)");
    QTest::newRow("operador com ESC") << linha({"operador", "--usuario", "ma\x1bria", "--departamento", "1"})
                                      << QStringLiteral("o nome de usuário não pode ter caracteres de controle (tabulação, quebra "
                                                        "de linha, ESC...)");
    QTest::newRow("operador em Latin-1") << QStringList{QStringLiteral("operador"), QStringLiteral("--usuario"),
                                                        QString::fromLocal8Bit("jo\xe3o")}
                                         << QStringLiteral("o nome de usuário não é UTF-8 válido (o terminal usa outra codificação?)");
    QTest::newRow("servir sem a chave TLS") << linha({"--tls-certificado", "servidor.crt"})
                                            << QStringLiteral("--tls-certificado e --tls-chave vão juntos: falta --tls-chave");
    QTest::newRow("servir com a chave TLS ausente")
        << linha({"--tls-certificado", "/nao/existe.crt", "--tls-chave", "/nao/existe.key"})
        << QStringLiteral("não foi possível ler o certificado TLS /nao/existe.crt: No such file or directory (o serviço roda como "
                          "zelto-server: a chave deve ser root:zelto-server 0640)");
    QTest::newRow("certificado ausente") << linha({"certificado", "--tls-certificado", "/nao/existe.crt"})
                                         << QStringLiteral("não foi possível ler o certificado /nao/existe.crt: No such file or directory");
    const QString ociosa = QStringLiteral("--ociosa-horas espera um número de 0,0002 a 500 (use ponto para frações)");
    QTest::newRow("servir ociosa") << linha({"--ociosa-horas", "501"}) << ociosa;
    QTest::newRow("servir ociosa 1e-9") << linha({"--ociosa-horas", "1e-9"}) << ociosa;
    QTest::newRow("servir ociosa nan") << linha({"--ociosa-horas", "nan"}) << ociosa;
}

void tst_Comandos::linhasRecusadas()
{
    QFETCH(QStringList, argumentos);
    QFETCH(QString, erros);
    const Resultado r = roda(argumentos);
    QCOMPARE(r.erros, mensagem(erros));
    QCOMPARE(r.codigo, 1);
    QCOMPARE(r.saida, QString());
}

void tst_Comandos::senhasRecusadas_data()
{
    QTest::addColumn<QByteArray>("entrada");
    QTest::addColumn<QString>("erros");
    const QString curta = QStringLiteral("a senha precisa ter pelo menos 8 caracteres e não pode ser só espaços");
    const QString controle = QStringLiteral("a senha não pode ter caracteres de controle (não se digitam na tela de login)");
    QTest::newRow("uma letra") << QByteArray("a\n") << curta;
    QTest::newRow("sete") << QByteArray("1234567\n") << curta;
    QTest::newRow("espaços") << QByteArray("   \n") << curta;
    QTest::newRow("oito espaços") << QByteArray("        \n") << curta;
    QTest::newRow("Latin-1") << QByteArray("cora\xe7\xe3o123\n")
                             << QStringLiteral("a senha lida não é UTF-8 (o terminal usa outra codificação?); ninguém conseguiria "
                                               "entrar com ela");
    QTest::newRow("NUL") << QByteArray("senha12\0003\n", 10) << controle;
    QTest::newRow("ESC") << QByteArray("senha\x1b[123\n") << controle;
}

void tst_Comandos::senhasRecusadas()
{
    QFETCH(QByteArray, entrada);
    QFETCH(QString, erros);
    const QString banco = registro();
    const Resultado r = roda({QStringLiteral("operador"), QStringLiteral("--db"), banco, QStringLiteral("--usuario"), QStringLiteral("maria"),
                              QStringLiteral("--departamento"), QStringLiteral("1"), QStringLiteral("--custo-senha"), QStringLiteral("minimo")},
                             entrada);
    QCOMPARE(r.erros, mensagem(erros));
    QCOMPARE(r.codigo, 1);
    QVERIFY(!roda({QStringLiteral("listar"), QStringLiteral("--db"), banco}).saida.contains(QStringLiteral("maria")));
    // The same line with a fit password goes in.
    const Resultado certa = roda({QStringLiteral("operador"), QStringLiteral("--db"), banco, QStringLiteral("--usuario"), QStringLiteral("joana"),
                                  QStringLiteral("--departamento"), QStringLiteral("1"), QStringLiteral("--custo-senha"), QStringLiteral("minimo")},
                                 "coração 1\n");
    QCOMPARE(certa.erros, QString());
    QCOMPARE(certa.codigo, 0);
}

void tst_Comandos::departamentoRenomeado()
{
    const QString banco = registro();
    const auto grava = [&](const char* id, const char* nome) {
        return roda({QStringLiteral("departamento"), QStringLiteral("--db"), banco, QStringLiteral("--id"), QLatin1String(id),
                     QStringLiteral("--nome"), QString::fromUtf8(nome)}).saida;
    };
    QCOMPARE(grava("7", "Coral"), QStringLiteral("Departamento 7 gravado.\n"));
    QCOMPARE(grava("7", "Coral Jovem"), QStringLiteral("Departamento 7 renomeado de \"Coral\" para \"Coral Jovem\".\n"));
    QCOMPARE(grava("7", "Coral Jovem"), QStringLiteral("Departamento 7 gravado.\n"));
}

void tst_Comandos::copiaSoDoDono()
{
    // Member data and password hashes: the copy is the owner's alone, whatever the umask.
    const QString banco = registro();
    const QString copia = m_pasta.filePath(QStringLiteral("copia.db"));
    const mode_t antes = ::umask(022);
    const Resultado r = roda({QStringLiteral("backup"), QStringLiteral("--db"), banco, QStringLiteral("--para"), copia});
    ::umask(antes);
    QCOMPARE(r.erros, QString());
    QCOMPARE(r.codigo, 0);
    struct stat s {};
    QCOMPARE(::stat(QFile::encodeName(copia).constData(), &s), 0);
    QCOMPARE(s.st_mode & 07777, mode_t(0600));
    QVERIFY(s.st_size > 0);
}

void tst_Comandos::errosDeArquivo_data()
{
    // "@" stands for the test's folder.
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<QString>("erros");
    QTest::newRow("cópia numa pasta que não existe") << QStringList{QStringLiteral("backup"), QStringLiteral("--para"), QStringLiteral("@/nada/c.db")}
                                                     << QStringLiteral("cópia: @/nada/c.db: a pasta @/nada não existe");
    QTest::newRow("cópia onde não se criam arquivos") << QStringList{QStringLiteral("backup"), QStringLiteral("--para"), QStringLiteral("/proc/zelto-c.db")}
                                                      << QStringLiteral("cópia: /proc/zelto-c.db: a pasta /proc não aceita arquivos novos");
    QTest::newRow("banco numa pasta que não existe") << QStringList{QStringLiteral("criar-banco"), QStringLiteral("--db"), QStringLiteral("sqlite:@/nada/r.db")}
                                                     << QStringLiteral("banco: @/nada/r.db: a pasta @/nada não existe");
    QTest::newRow("banco onde não se criam arquivos") << QStringList{QStringLiteral("criar-banco"), QStringLiteral("--db"), QStringLiteral("sqlite:/proc/zelto-r.db")}
                                                      << QStringLiteral("banco: /proc/zelto-r.db: a pasta /proc não aceita arquivos novos");
}

void tst_Comandos::errosDeArquivo()
{
    QFETCH(QStringList, argumentos);
    QFETCH(QString, erros);
    const QString banco = registro();
    for (QString& a : argumentos)
        a.replace(u'@', m_pasta.path());
    if (!argumentos.contains(QStringLiteral("--db")))
        argumentos << QStringLiteral("--db") << banco;
    const Resultado r = roda(argumentos);
    QCOMPARE(r.erros, mensagem(erros.replace(u'@', m_pasta.path())));
    QCOMPARE(r.codigo, 1);
}

void tst_Comandos::registroNovoDoDonoDaPasta()
{
    // Root creating the registry in the service's folder (here one of "nobody") hands it over.
    if (::geteuid() != 0)
        QSKIP("só como root");
    const passwd* ninguem = ::getpwnam("nobody");
    QVERIFY(ninguem);
    const QString pasta = m_pasta.filePath(QStringLiteral("servico"));
    QVERIFY(QDir().mkpath(pasta));
    QCOMPARE(::chown(QFile::encodeName(pasta).constData(), ninguem->pw_uid, ninguem->pw_gid), 0);
    const QString arquivo = pasta + QStringLiteral("/registro.db");
    const Resultado r = roda({QStringLiteral("criar-banco"), QStringLiteral("--db"), QStringLiteral("sqlite:") + arquivo});
    QCOMPARE(r.erros, QString());
    QCOMPARE(r.codigo, 0);
    for (const QString& f : QDir(pasta).entryList(QDir::Files)) {
        struct stat s {};
        QCOMPARE(::stat(QFile::encodeName(pasta + u'/' + f).constData(), &s), 0);
        QCOMPARE(s.st_uid, ninguem->pw_uid);
        QCOMPARE(s.st_gid, ninguem->pw_gid);
    }
}

void tst_Comandos::servirSemPoderGravar_data()
{
    QTest::addColumn<int>("modoDaPasta");
    QTest::newRow("pasta aberta") << 0777;   // SQLite opens the file read-only and would listen
    QTest::newRow("pasta do root") << 0755;
}

void tst_Comandos::servirSemPoderGravar()
{
    // A root-owned registry served by another account: refused before listening.
    QFETCH(int, modoDaPasta);
    if (::geteuid() != 0)
        QSKIP("só como root");
    QTemporaryDir temporaria;
    const QString pasta = temporaria.filePath(QStringLiteral("registro"));
    QVERIFY(QDir().mkpath(pasta));
    const QString arquivo = pasta + QStringLiteral("/r.db");
    QCOMPARE(roda({QStringLiteral("criar-banco"), QStringLiteral("--db"), QStringLiteral("sqlite:") + arquivo}).codigo, 0);
    QVERIFY(::chmod(QFile::encodeName(temporaria.path()).constData(), 0711) == 0);
    QVERIFY(::chmod(QFile::encodeName(pasta).constData(), mode_t(modoDaPasta)) == 0);
    QProcess p;
    p.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                                        ServidorReal::binario(), QStringLiteral("servir"), QStringLiteral("--db"), QStringLiteral("sqlite:") + arquivo,
                                        QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    const bool terminou = p.waitForFinished(10'000);
    const QString erros = QString::fromUtf8(p.readAllStandardError());
    if (!terminou)
        p.kill(), p.waitForFinished();
    QVERIFY2(terminou, qPrintable(erros));
    QCOMPARE(p.exitCode(), 1);
    QCOMPARE(erros, mensagem(QStringLiteral("o servidor não pode gravar no banco %1 (root:root 0644; o servidor roda como nobody): sem "
                                            "permissão de escrita; corrija o dono ou o modo do arquivo e da pasta, ou rode o servidor "
                                            "com o usuário dono")
                                 .arg(arquivo)));
}

QTEST_GUILESS_MAIN(tst_Comandos)
#include "tst_comandos.moc"
