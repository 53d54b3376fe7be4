-- The data subject's rights: revocations and the record of operations. Statements are separated
-- by a line holding only ";". Both tables only ever grow: the triggers refuse changes.
CREATE TABLE IF NOT EXISTS `registro_operacao` (
  `COD_REGISTRO` bigint(20) NOT NULL AUTO_INCREMENT,
  `COD_EMPRESA` int(11) NOT NULL,
  `DATA_HORA` datetime(3) NOT NULL,
  `ORIGEM` varchar(20) NOT NULL,
  `COD_USUARIO` int(11) DEFAULT NULL,
  `USUARIO` varchar(50) DEFAULT NULL,
  `MAQUINA` varchar(100) DEFAULT NULL,
  `OPERACAO` varchar(40) NOT NULL,
  `OBJETO` varchar(100) DEFAULT NULL,
  `CPF` varchar(20) DEFAULT NULL,
  `DETALHES` mediumtext DEFAULT NULL,
  PRIMARY KEY (`COD_REGISTRO`),
  KEY `registro_operacao_data` (`COD_EMPRESA`, `DATA_HORA`),
  KEY `registro_operacao_objeto` (`COD_EMPRESA`, `OBJETO`),
  KEY `registro_operacao_cpf` (`COD_EMPRESA`, `CPF`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
;
CREATE TRIGGER IF NOT EXISTS `registro_operacao_sem_alteracao` BEFORE UPDATE ON `registro_operacao`
FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'O registro de operações não pode ser alterado'
;
CREATE TRIGGER IF NOT EXISTS `registro_operacao_sem_exclusao` BEFORE DELETE ON `registro_operacao`
FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'O registro de operações não pode ser excluído'
;
CREATE TABLE IF NOT EXISTS `revogacao` (
  `COD_REVOGACAO` int(11) NOT NULL AUTO_INCREMENT,
  `COD_CONTRATO` int(11) NOT NULL,
  `COD_EMPRESA` int(11) NOT NULL,
  `DATA_HORA` datetime NOT NULL,
  `COD_USUARIO` int(11) DEFAULT NULL,
  `CANAL` varchar(30) NOT NULL,
  `MOTIVO` text NOT NULL,
  PRIMARY KEY (`COD_REVOGACAO`),
  UNIQUE KEY `revogacao_contrato` (`COD_CONTRATO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci
;
CREATE TRIGGER IF NOT EXISTS `revogacao_sem_alteracao` BEFORE UPDATE ON `revogacao`
FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Uma revogação não pode ser alterada'
;
CREATE TRIGGER IF NOT EXISTS `revogacao_sem_exclusao` BEFORE DELETE ON `revogacao`
FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Uma revogação não pode ser excluída'
;
-- The dossier finds the contracts where a person is the guardian.
CREATE INDEX IF NOT EXISTS `contrato_cpf_responsavel` ON `contrato` (`CPF_RESPONSAVEL`)
