// End to end: the files a run reads and writes, the refusals that keep them, and the
// permissions of a new output.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "modelo.h"
#include "ponta_a_ponta.h"

namespace {

// Each case starts from the same folder, and no failure may change or add a file in it.
// The system's limits hold as for any program: a name of more than 255 bytes, or a path
// of more than 4096, does not open.
TEST_F(Trocaletra, FileThatCannotBeUsedIsReportedAndNothingChanges)
{
    const std::string nome_longo(256, 'n');
    std::string caminho_longo;
    while (caminho_longo.size() <= 4096)
        caminho_longo += "x/";
    const Recusa casos[] = {
        {{"CIFRA", "falta.txt", "novo.txt"}, abrir_claro},
        {{"CIFRA", "falta.txt", "guardado.txt"}, abrir_claro},
        {{"CIFRA", "dir", "guardado.txt"}, abrir_claro},
        {{"CIFRA", "dir", "novo.txt"}, abrir_claro},
        {{"CIFRA", "texto.txt", "dir"}, abrir_cifrado},
        {{"CIFRA", "texto.txt", "falta/novo.txt"}, abrir_cifrado},
        {{"CIFRA", "", "novo.txt"}, abrir_claro},
        {{"CIFRA", "texto.txt", ""}, abrir_cifrado},
        {{"DECIFRA", "falta.txt", "novo.txt"}, abrir_cifrado},
        {{"DECIFRA", "falta.txt", "guardado.txt"}, abrir_cifrado},
        {{"DECIFRA", "dir", "guardado.txt"}, abrir_cifrado},
        {{"DECIFRA", "texto.txt", "dir"}, abrir_claro},
        {{"DECIFRA", "texto.txt", "falta/novo.txt"}, abrir_claro},
        {{"CIFRA", nome_longo, "novo.txt"}, abrir_claro},
        {{"CIFRA", "texto.txt", nome_longo}, abrir_cifrado},
        {{"DECIFRA", caminho_longo + "t", "novo.txt"}, abrir_cifrado},
        {{"DECIFRA", "texto.txt", caminho_longo + "t"}, abrir_claro},
        {{"CIFRA", "texto.txt", "texto.txt"}, mesmo},
        {{"CIFRA", "texto.txt", "./texto.txt"}, mesmo},
        {{"CIFRA", "dir/../texto.txt", "texto.txt"}, mesmo},
        {{"CIFRA", "texto.txt", "simbolica.txt"}, mesmo},
        {{"CIFRA", "dura.txt", "texto.txt"}, mesmo},
        {{"DECIFRA", "texto.txt", "texto.txt"}, mesmo},
        {{"DECIFRA", "simbolica.txt", "texto.txt"}, mesmo},
        {{"DECIFRA", "texto.txt", "dura.txt"}, mesmo},
    };
    const std::string texto = "Texto de uma carta.\n", guardado = "Guardado.\n";
    cria("texto.txt", texto);
    cria("guardado.txt", guardado);
    fs::create_directory(pasta / "dir");
    fs::create_symlink("texto.txt", pasta / "simbolica.txt");
    fs::create_hard_link(pasta / "texto.txt", pasta / "dura.txt");
    const std::set<std::string> antes = nomes();
    for (const Recusa& c : casos) {
        SCOPED_TRACE(descreve(c.palavras).substr(0, 200));
        confere_recusa(c);
        EXPECT_EQ(nomes(), antes);
        EXPECT_EQ(le("texto.txt"), texto);
        EXPECT_EQ(le("guardado.txt"), guardado);
        EXPECT_TRUE(fs::is_empty(pasta / "dir"));
    }
}

// Two views of one file through two file systems, an overlay and the folders of its
// layers, have two device numbers; they cannot be told apart, so writing one would empty
// the other. An empty file has nothing to lose.
TEST_F(Trocaletra, OneFileSeenThroughTwoFileSystemsIsOneFile)
{
    for (const char* d : {"l", "u", "w", "m"})
        fs::create_directory(pasta / d);
    const std::string texto = "Texto de uma carta.\n", baixo = "Na camada de baixo.\n";
    cria("u/u.txt", texto);
    cria("l/b.txt", baixo);
    cria("u/vazio", "");
    const std::string camadas = "lowerdir=" + (pasta / "l").string() + ",upperdir=" + (pasta / "u").string() +
                                ",workdir=" + (pasta / "w").string();
    if (const std::string motivo = monta_para_o_caso("overlay", pasta / "m", camadas); !motivo.empty())
        GTEST_SKIP() << motivo;
    const Recusa casos[] = {
        {{"CIFRA", "m/u.txt", "u/u.txt"}, mesmo},
        {{"CIFRA", "u/u.txt", "m/u.txt"}, mesmo},
        {{"DECIFRA", "m/u.txt", "u/u.txt"}, mesmo},
        {{"DECIFRA", "u/u.txt", "m/u.txt"}, mesmo},
        {{"CIFRA", "m/b.txt", "l/b.txt"}, mesmo},
    };
    for (const Recusa& c : casos) {
        SCOPED_TRACE(descreve(c.palavras));
        const Execucao r = roda(c.palavras);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.saida, gravado(c.mensagem));
        EXPECT_EQ(le("u/u.txt"), texto);
        EXPECT_EQ(le("l/b.txt"), baixo);
    }
    roda_bem({"CIFRA", "m/vazio", "u/vazio"});
    EXPECT_EQ(le("u/vazio"), "");
}

// A copy on another file system made as cp -p makes it (the same size and modification
// time, a later change time) is another file, and is written.
TEST_F(Trocaletra, CopyOnAnotherFileSystemIsWritten)
{
    fs::create_directory(pasta / "outra");
    if (const std::string motivo = monta_para_o_caso("tmpfs", pasta / "outra", "size=1m"); !motivo.empty())
        GTEST_SKIP() << motivo;
    const std::string copia = "outra/copia.txt", texto = "Texto de uma carta.\n";
    cria("texto.txt", texto);
    const timespec ontem[2] = {{1700000000, 5}, {1700000000, 5}};
    ASSERT_EQ(utimensat(AT_FDCWD, (pasta / "texto.txt").c_str(), ontem, 0), 0);
    // File times come from a coarse clock: the copy must change in a later tick.
    usleep(50000);
    for (const char* comando : {"CIFRA", "DECIFRA"}) {
        SCOPED_TRACE(comando);
        cria(copia, texto);
        ASSERT_EQ(utimensat(AT_FDCWD, (pasta / copia).c_str(), ontem, 0), 0);
        roda_bem({comando, "texto.txt", copia});
        const bool cifra = comando == std::string("CIFRA");
        EXPECT_EQ(le(copia), gravado(cifra ? cifra_modelo(texto) : decifra_modelo(texto)));
    }
}

// A new output takes none of the group's or the others' permissions that its input
// lacks, and the umask still applies; it is never executable, whatever the input is. An
// existing output keeps its own.
TEST_F(Trocaletra, NewOutputIsNoMoreVisibleThanItsInput)
{
    if (crlf)
        GTEST_SKIP() << "Windows files have no POSIX permissions; Wine makes up its own";
    for (const mode_t mascara : {mode_t{022}, mode_t{077}, mode_t{002}})
        for (const mode_t modo : {mode_t{0600}, mode_t{0640}, mode_t{0644}, mode_t{0664}, mode_t{0750}, mode_t{0777}})
            for (const char* comando : {"CIFRA", "DECIFRA"}) {
                SCOPED_TRACE(std::string(comando) + " input " + std::to_string(modo) + " umask " +
                             std::to_string(mascara));
                cria("entrada", "abc");
                ASSERT_EQ(chmod((pasta / "entrada").c_str(), modo), 0);
                cria("existente", "x");
                ASSERT_EQ(chmod((pasta / "existente").c_str(), 0666), 0);
                fs::remove(pasta / "nova");
                const mode_t antes = umask(mascara);
                roda_bem({comando, "entrada", "nova"});
                roda_bem({comando, "entrada", "existente"});
                umask(antes);
                EXPECT_EQ(permissoes(pasta / "nova"), (0600 | (modo & 066)) & ~mascara);
                EXPECT_EQ(permissoes(pasta / "existente"), 0666u);
            }
}

// On 32-bit systems too: a file past 2 GiB opens, as input and as output, and a file
// dated after January 2038 is an ordinary file. An output of exactly 4 GiB is no empty
// file: its size needs more than 32 bits. The large files are sparse and cost no disk; the
// large input is cut short by an output that fails at its first write.
TEST_F(Trocaletra, LargeFilesAndLateDatesAreOrdinary)
{
    const auto grande = [&] {
        cria("grande", "");
        fs::resize_file(pasta / "grande", std::uintmax_t{4} << 30);
    };
    const timespec em_2040[2] = {{2208988800, 0}, {2208988800, 0}}; // access and change, 2040-01-01
    grande();
    cria("claro", "abc");
    for (const char* nome : {"claro", "grande"})
        ASSERT_EQ(utimensat(AT_FDCWD, (pasta / nome).c_str(), em_2040, 0), 0);
    roda_bem({"CIFRA", "claro", "grande"});
    EXPECT_EQ(le("grande"), "qwe");

    grande();
    const Execucao r = roda({"DECIFRA", "grande", "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.saida, gravado(gravar_claro));
}

} // namespace
